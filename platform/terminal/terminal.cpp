#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/ground/cp437.h"
#include "platform/ground/failure.h"
#include "platform/ground/shared_library.h"
#include "platform/ground/signals.h"

// Last: curses and terminfo define many macros (move, erase, lines, ...).
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

namespace kartei {
namespace {

// What the terminal uses of ncursesw and of the terminfo library that it
// brings, bound at the first use: a run without a terminal (headless mode,
// the modes) never loads them, and its start is spared their loading.
struct Curses {
  decltype(&::setupterm) setupTerm;
  decltype(&::tigetstr) tiGetStr;
  decltype(&::tputs) tPuts;
  decltype(&::del_curterm) delCurTerm;
  decltype(&::newterm) newTerm;
  decltype(&::raw) rawMode;
  decltype(&::noecho) noEcho;
  decltype(&::nonl) noNewline;
  decltype(&::keypad) keyPad;
  decltype(&::setcchar) setCChar;
  decltype(&::wmove) moveTo;
  decltype(&::wadd_wch) addWideChar;
  decltype(&::waddnstr) addText;
  decltype(&::werase) eraseWindow;
  decltype(&::wrefresh) refreshWindow;
  decltype(&::curs_set) cursorShown;
  decltype(&::beep) ringBell;
  decltype(&::endwin) endWindows;
  decltype(&::reset_prog_mode) resetProgramMode;
  decltype(&::resizeterm) resizeTerminal;
  decltype(&::clearok) clearOk;
  TERMINAL** currentTerminal;  // cur_term
  WINDOW** standardScreen;     // stdscr
  WINDOW** physicalScreen;     // curscr
  int* screenRows;             // LINES
  int* screenColumns;          // COLS
};

const Curses& curses() {
  static const Curses bound = [] {
    static const SharedLibrary library("libncursesw.so.6", "libncursesw");
    Curses c{};
    library.bind("setupterm", c.setupTerm);
    library.bind("tigetstr", c.tiGetStr);
    library.bind("tputs", c.tPuts);
    library.bind("del_curterm", c.delCurTerm);
    library.bind("newterm", c.newTerm);
    library.bind("raw", c.rawMode);
    library.bind("noecho", c.noEcho);
    library.bind("nonl", c.noNewline);
    library.bind("keypad", c.keyPad);
    library.bind("setcchar", c.setCChar);
    library.bind("wmove", c.moveTo);
    library.bind("wadd_wch", c.addWideChar);
    library.bind("waddnstr", c.addText);
    library.bind("werase", c.eraseWindow);
    library.bind("wrefresh", c.refreshWindow);
    library.bind("curs_set", c.cursorShown);
    library.bind("beep", c.ringBell);
    library.bind("endwin", c.endWindows);
    library.bind("reset_prog_mode", c.resetProgramMode);
    library.bind("resizeterm", c.resizeTerminal);
    library.bind("clearok", c.clearOk);
    library.bind("cur_term", c.currentTerminal);
    library.bind("stdscr", c.standardScreen);
    library.bind("curscr", c.physicalScreen);
    library.bind("LINES", c.screenRows);
    library.bind("COLS", c.screenColumns);
    return c;
  }();
  return bound;
}

// How long a lone Escape waits for the rest of a sequence unless ESCDELAY
// says otherwise: a function key whose bytes come 100 ms apart over a slow
// link is still one key, and Escape at a report's pause still looks prompt.
constexpr int kDefaultEscapeDelayMilliseconds = 200;
// How often a wait for a key looks at the signals even when no signal
// interrupts it (one may come just before the wait begins).
constexpr int kSignalCheckMilliseconds = 100;
// While the program shows screen after screen without waiting (a report),
// the terminal is drawn at most once in this time.
constexpr std::chrono::milliseconds kFrameTime{16};

// Keys as the terminal's own description (terminfo) names them; they are
// added to the decoder's table for terminals whose sequences it lacks.
struct TerminfoKey {
  const char* capability;
  Key key;
};

constexpr TerminfoKey kTerminfoKeys[] = {
    {"kcuu1", Key::scan(kScanUp)},     {"kcud1", Key::scan(kScanDown)},
    {"kcub1", Key::scan(kScanLeft)},   {"kcuf1", Key::scan(kScanRight)},
    {"khome", Key::scan(kScanHome)},   {"kend", Key::scan(kScanEnd)},
    {"kpp", Key::scan(kScanPageUp)},   {"knp", Key::scan(kScanPageDown)},
    {"kich1", Key::scan(kScanInsert)}, {"kdch1", Key::scan(kScanDelete)},
    {"kf1", Key::scan(kScanF1)},       {"kf2", Key::scan(kScanF1 + 1)},
    {"kf3", Key::scan(kScanF1 + 2)},   {"kf4", Key::scan(kScanF1 + 3)},
    {"kf5", Key::scan(kScanF1 + 4)},   {"kf6", Key::scan(kScanF1 + 5)},
    {"kf7", Key::scan(kScanF1 + 6)},   {"kf8", Key::scan(kScanF1 + 7)},
    {"kf9", Key::scan(kScanF1 + 8)},   {"kf10", Key::scan(kScanF10)},
};

// The string capability `name` of the terminal's description; null when
// the terminal has none.
const char* terminfoString(const char* name) {
  // tigetstr answers (char*)-1 for a name that is not a string capability.
  const auto notAString = reinterpret_cast<char*>(static_cast<std::intptr_t>(-1));
  const char* string = curses().tiGetStr(name);
  return string == notAString ? nullptr : string;
}

void learnTerminfoKeys(KeyDecoder& decoder) {
  for (const TerminfoKey& entry : kTerminfoKeys) {
    if (const char* sequence = terminfoString(entry.capability))
      decoder.addSequence(sequence, entry.key);
  }
}

// The byte the terminal sends for "suspend" in its usual `modes` (Ctrl-Z
// as a rule), or -1 when it has none.
int suspendCharacterOf(const termios& modes) {
  if (modes.c_cc[VSUSP] == _POSIX_VDISABLE) return -1;
  return modes.c_cc[VSUSP];
}

// The escape delay: ESCDELAY in milliseconds, as ncurses programs read it,
// when it is a number; the default otherwise.
int escapeDelayMilliseconds() {
  const char* text = std::getenv("ESCDELAY");
  if (text == nullptr) return kDefaultEscapeDelayMilliseconds;
  const std::string_view digits(text);
  int delay = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), delay);
  if (error != std::errc() || end != digits.data() + digits.size() || delay < 0)
    return kDefaultEscapeDelayMilliseconds;
  return delay;
}

// Takes on the user's locale (for the terminal's characters and curses)
// and names its character set.
std::string userCharset() {
  std::setlocale(LC_ALL, "");
  return nl_langinfo(CODESET);
}

std::string terminalType() {
  const char* type = std::getenv("TERM");
  return type ? type : "";
}

// Raises "Device I/O Error" for a terminal that cannot be driven. No screen
// shows the failure report then, so the one line on standard error names
// the failure before the reason.
[[noreturn]] void refuseTerminal(const std::string& reason) {
  constexpr FailureKind kind = FailureKind::DeviceIOError;
  failWithDetail(kind, std::string(failureMessage(kind)) + ": " + reason +
                           "; headless mode (--keys FILE) needs none");
}

// Refuses, before curses writes a byte, a terminal type that terminfo does
// not know or that cannot place the cursor, which the screen needs.
void checkTerminalType(int outputFd) {
  int found = 0;
  if (curses().setupTerm(nullptr, outputFd, &found) != OK) {
    refuseTerminal("the terminal type TERM=\"" + terminalType() + "\" is unknown here");
  }
  const bool addressed = terminfoString("cup") != nullptr;
  curses().delCurTerm(*curses().currentTerminal);
  if (!addressed) {
    refuseTerminal("the terminal type TERM=\"" + terminalType() +
                   "\" cannot place the cursor (terminfo has no cup), which the screen needs");
  }
}

// The character that shows each code in `charset` (cp437Shown).
std::array<char32_t, 256> shownGlyphs(Charset& charset) {
  std::array<char32_t, 256> glyphs{};
  for (unsigned code = 0; code < glyphs.size(); ++code) {
    glyphs[code] = cp437Shown(static_cast<std::uint8_t>(code), [&charset](char32_t glyph) {
      return !charset.encode(glyph).empty();
    });
  }
  return glyphs;
}

attr_t attributeOf(const Cell& cell) { return cell.colour == kBrightColour ? A_BOLD : A_NORMAL; }

void putCell(int y, int x, const Cell& cell, char32_t shown) {
  const wchar_t glyph[] = {static_cast<wchar_t>(shown), L'\0'};
  cchar_t character;
  curses().setCChar(&character, glyph, attributeOf(cell), 0, nullptr);
  // The bottom right cell cannot move the cursor on; the glyph is put all the same.
  WINDOW* screen = *curses().standardScreen;
  if (curses().moveTo(screen, y, x) != ERR) curses().addWideChar(screen, &character);
}

// What a fault of the program writes to the terminal and the modes it
// sets, made ready while curses could still be asked: the handler of the
// fault can call neither curses nor anything that allocates.
struct FaultRestore {
  int inputFd = -1;
  int outputFd = -1;
  termios modes{};
  std::array<char, 256> bytes{};
  std::size_t length = 0;
};
FaultRestore faultRestore;

int collectRestoreByte(int byte) {
  if (faultRestore.length == faultRestore.bytes.size()) return ERR;
  faultRestore.bytes[faultRestore.length++] = static_cast<char>(byte);
  return byte;
}

// Async-signal-safe: the bytes that leave the screen as curses would, and
// the terminal's modes from before the program.
void restoreAfterFault() {
  [[maybe_unused]] const ssize_t written =
      write(faultRestore.outputFd, faultRestore.bytes.data(), faultRestore.length);
  tcsetattr(faultRestore.inputFd, TCSANOW, &faultRestore.modes);
}

// Makes the restore ready for curses' terminal, whose shell modes are `modes`.
void prepareFaultRestore(int inputFd, int outputFd, const termios& modes) {
  faultRestore = FaultRestore{inputFd, outputFd, modes, {}, 0};
  // Leaving attributes, the cursor's look and the alternate screen.
  for (const char* capability : {"sgr0", "cnorm", "rmcup"}) {
    if (const char* leave = terminfoString(capability))
      curses().tPuts(leave, 1, collectRestoreByte);
  }
  restoreTerminalOnFault(restoreAfterFault);
}

}  // namespace

Terminal::Terminal()
    : charsetName_(userCharset()),
      charset_(charsetName_),
      glyphs_(shownGlyphs(charset_)),
      escapeDelayMilliseconds_(escapeDelayMilliseconds()),
      decoder_(charsetName_) {
  // Our handlers go in first, so that curses leaves these signals to us.
  installSignalHandlers();
  openTerminal();
  checkTerminalType(fileno(output_));
  // The modes as the shell has them: raw mode reports no suspend character.
  termios shellModes{};
  tcgetattr(inputFd_, &shellModes);
  suspendCharacter_ = suspendCharacterOf(shellModes);
  // Before curses, so that it leaves job control to us.
  installJobControl();
  std::FILE* input = ownTerminal_ ? ownTerminal_.get() : stdin;
  if (curses().newTerm(nullptr, output_, input) == nullptr) {
    uninstallJobControl();
    refuseTerminal("the terminal (TERM=\"" + terminalType() + "\") cannot be set up");
  }
  active_ = true;
  prepareFaultRestore(inputFd_, fileno(output_), shellModes);
  curses().rawMode();
  curses().noEcho();
  curses().noNewline();
  // Keys are decoded from the raw bytes by our own table; curses does not
  // switch the keypad to its transmit mode.
  curses().keyPad(*curses().standardScreen, FALSE);
  learnTerminfoKeys(decoder_);
  // While the program waits for something else (the printer), the user
  // sees the last screen, and Ctrl-C typed ends that wait; the keys typed
  // with it wait for their question.
  watchTerminal(
      inputFd_,
      [this] {
        try {
          readInput(0);
        } catch (const Failure&) {
          return true;  // Ctrl-C, or a terminal that has gone away
        }
        return false;
      },
      [this] {
        noticeJobControl();
        if (undrawn_) draw();
      });
  draw();
}

void Terminal::openTerminal() {
  if (isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1) {
    output_ = stdout;
    inputFd_ = STDIN_FILENO;
    return;
  }
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    refuseTerminal(std::string("no terminal to draw on (/dev/tty: ") + std::strerror(errno) + ")");
  }
  ownTerminal_.reset(fdopen(fd, "r+"));
  if (!ownTerminal_) {
    ::close(fd);
    refuseTerminal("/dev/tty cannot be opened as a stream");
  }
  output_ = ownTerminal_.get();
  inputFd_ = fd;
}

Terminal::~Terminal() { restore(); }

void Terminal::show(const VirtualScreen& screen) {
  shown_ = screen;
  undrawn_ = true;
  if (std::chrono::steady_clock::now() - lastDrawn_ >= kFrameTime) draw();
}

void Terminal::beep() {
  if (active_) curses().ringBell();
}

void Terminal::restore() {
  if (!active_) return;
  unwatchTerminal();
  if (undrawn_) draw();
  curses().endWindows();
  restoreTerminalOnFault(nullptr);
  uninstallJobControl();
  active_ = false;
}

void Terminal::finish(const VirtualScreen& screen) {
  restore();
  std::string text;
  std::string blankRows;  // held back until a row with text follows them
  for (int row = 1; row <= std::min(screen.cursorRow(), kScreenRows); ++row) {
    const std::string line = rowText(screen, row);
    if (line.empty()) {
      blankRows += '\n';
    } else {
      text += blankRows + line + '\n';
      blankRows.clear();
    }
  }
  std::fputs(text.c_str(), output_);
  std::fflush(output_);
}

std::string Terminal::rowText(const VirtualScreen& screen, int row) {
  std::string text;
  for (int column = 1; column <= screen.width(); ++column)
    text += charset_.encode(glyphs_[screen.cell(row, column).code]);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

Key Terminal::waitKey() {
  if (undrawn_) draw();
  for (;;) {
    if (const std::optional<Key> key = takeKey(kSignalCheckMilliseconds)) return *key;
  }
}

std::optional<Key> Terminal::pollKey() { return takeKey(0); }

void Terminal::draw() {
  if (!active_) return;
  WINDOW* screen = *curses().standardScreen;
  curses().eraseWindow(screen);
  if (screenFits()) {
    drawScreen();
  } else {
    drawEnlargeNotice();
  }
  curses().refreshWindow(screen);
  undrawn_ = false;
  lastDrawn_ = std::chrono::steady_clock::now();
}

bool Terminal::screenFits() const {
  return *curses().screenRows >= kScreenRows && *curses().screenColumns >= shown_.width();
}

void Terminal::drawScreen() {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= shown_.width(); ++column) {
      const Cell& cell = shown_.cell(row, column);
      putCell(row - 1, column - 1, cell, glyphs_[cell.code]);
    }
  }
  curses().cursorShown(1);
  curses().moveTo(*curses().standardScreen, std::clamp(shown_.cursorRow(), 1, kScreenRows) - 1,
                  std::clamp(shown_.cursorColumn(), 1, shown_.width()) - 1);
}

void Terminal::drawEnlargeNotice() {
  const std::string notice = "Please enlarge the terminal to " + std::to_string(shown_.width()) +
                             " x " + std::to_string(kScreenRows);
  const int length = static_cast<int>(notice.size());
  WINDOW* screen = *curses().standardScreen;
  const int width = *curses().screenColumns;
  if (curses().moveTo(screen, *curses().screenRows / 2, std::max(0, (width - length) / 2)) != ERR)
    curses().addText(screen, notice.c_str(), width);
  curses().cursorShown(0);
}

void Terminal::noticeSignals() {
  if (breakRequested()) fail(FailureKind::Break);
  noticeJobControl();
  if (takeResize() && active_) retake();
}

void Terminal::noticeJobControl() {
  if (!active_) return;
  if (takeStopRequest()) {
    if (undrawn_) draw();   // the screen as it was, for the redraw after
    curses().endWindows();  // the terminal as the shell had it
    stopUntilContinued();
    takeContinued();
    retake();
  } else if (takeContinued()) {
    retake();  // stopped by another: the shell may have changed the terminal
  }
}

void Terminal::retake() {
  curses().resetProgramMode();
  winsize size{};
  if (ioctl(fileno(output_), TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    curses().resizeTerminal(size.ws_row, size.ws_col);
  }
  // Repaint everything: the terminal may have lost it.
  curses().clearOk(*curses().physicalScreen, TRUE);
  draw();
}

// The next key, reading the terminal for at most `waitMilliseconds` (and
// the escape delay more when a sequence has begun).
std::optional<Key> Terminal::takeKey(int waitMilliseconds) {
  noticeSignals();
  if (keys_.empty()) readInput(waitMilliseconds);
  while (keys_.empty() && decoder_.pending()) {
    if (!readInput(escapeDelayMilliseconds_)) deliver(decoder_.timeOut());
  }
  noticeSignals();
  if (keys_.empty()) return std::nullopt;
  const Key key = keys_.front();
  keys_.pop_front();
  if (active_ && !screenFits()) {
    beep();  // the user cannot see the screen the key would act on
    return std::nullopt;
  }
  return key;
}

// Reads what the terminal has sent, waiting up to `waitMilliseconds` for
// it; false when nothing came. A terminal that has gone away is a Break.
bool Terminal::readInput(int waitMilliseconds) {
  pollfd input{inputFd_, POLLIN, 0};
  if (poll(&input, 1, waitMilliseconds) <= 0) return false;  // nothing, or a signal
  if ((input.revents & POLLIN) == 0) fail(FailureKind::Break);
  unsigned char bytes[64];
  const ssize_t count = read(inputFd_, bytes, sizeof bytes);
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return false;
  if (count <= 0) fail(FailureKind::Break);
  for (ssize_t i = 0; i < count; ++i) {
    if (bytes[i] == suspendCharacter_)
      requestStop();
    else
      deliver(decoder_.feed(bytes[i]));
  }
  return true;
}

void Terminal::deliver(const std::vector<TerminalInput>& inputs) {
  for (const TerminalInput& input : inputs) {
    if (std::holds_alternative<BreakRequest>(input)) fail(FailureKind::Break);
    keys_.push_back(std::get<Key>(input));
  }
}

}  // namespace kartei
