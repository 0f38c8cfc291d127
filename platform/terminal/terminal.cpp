#include "platform/terminal/terminal.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/ground/cp437.h"
#include "platform/ground/failure.h"
#include "platform/ground/signals.h"

// Last: curses and terminfo define many macros (move, erase, lines, ...).
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

namespace kartei {
namespace {

// How long a lone Escape waits for the rest of a sequence.
constexpr int kEscapeDelayMilliseconds = 25;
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

void learnTerminfoKeys(KeyDecoder& decoder) {
  // tigetstr answers (char*)-1 for a name that is not a string capability.
  const auto notAString = reinterpret_cast<char*>(static_cast<std::intptr_t>(-1));
  for (const TerminfoKey& entry : kTerminfoKeys) {
    const char* sequence = tigetstr(entry.capability);
    if (sequence != nullptr && sequence != notAString) decoder.addSequence(sequence, entry.key);
  }
}

// The byte the terminal sends for "suspend" in its usual mode (Ctrl-Z as a
// rule), or -1 when it has none.
int suspendCharacterOf(int fd) {
  termios modes{};
  if (tcgetattr(fd, &modes) != 0 || modes.c_cc[VSUSP] == _POSIX_VDISABLE) return -1;
  return modes.c_cc[VSUSP];
}

bool localeIsUtf8() { return std::string_view(nl_langinfo(CODESET)) == "UTF-8"; }

attr_t attributeOf(const Cell& cell) { return cell.colour == kBrightColour ? A_BOLD : A_NORMAL; }

void putCell(int y, int x, const Cell& cell, bool utf8) {
  if (utf8) {
    const wchar_t glyph[] = {static_cast<wchar_t>(cp437Glyph(cell.code)), L'\0'};
    cchar_t character;
    setcchar(&character, glyph, attributeOf(cell), 0, nullptr);
    // The bottom right cell cannot move the cursor on; the glyph is put all the same.
    mvwadd_wch(stdscr, y, x, &character);
  } else {
    const auto glyph = static_cast<unsigned char>(cp437Ascii(cell.code));
    mvwaddch(stdscr, y, x, static_cast<chtype>(glyph) | attributeOf(cell));
  }
}

// Row `row` of the screen as text, trailing blanks left out.
std::string trimmedRowText(const VirtualScreen& screen, int row, bool utf8) {
  std::string text;
  for (int column = 1; column <= screen.width(); ++column) {
    const std::uint8_t code = screen.cell(row, column).code;
    if (utf8) {
      text += cp437Utf8(code);
    } else {
      text += cp437Ascii(code);
    }
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

}  // namespace

Terminal::Terminal() {
  // Our handlers go in first, so that curses leaves these signals to us.
  installSignalHandlers();
  installJobControl();
  std::setlocale(LC_ALL, "");
  utf8_ = localeIsUtf8();
  // Read before raw mode, which the terminal reports with no suspend character.
  suspendCharacter_ = suspendCharacterOf(STDIN_FILENO);
  if (newterm(nullptr, stdout, stdin) == nullptr) {
    uninstallJobControl();
    const char* type = std::getenv("TERM");
    failWithDetail(FailureKind::DeviceIOError,
                   std::string("the terminal cannot be set up (TERM is \"") + (type ? type : "") +
                       "\"); headless mode (--keys FILE) needs none");
  }
  active_ = true;
  raw();
  noecho();
  nonl();
  // Keys are decoded from the raw bytes by our own table; curses does not
  // switch the keypad to its transmit mode.
  keypad(stdscr, FALSE);
  learnTerminfoKeys(decoder_);
  // While the program waits for something else (the printer), the user
  // sees the last screen, and Ctrl-C typed ends that wait; the keys typed
  // with it wait for their question.
  watchTerminal(
      STDIN_FILENO,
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

Terminal::~Terminal() { restore(); }

void Terminal::show(const VirtualScreen& screen) {
  shown_ = screen;
  undrawn_ = true;
  if (std::chrono::steady_clock::now() - lastDrawn_ >= kFrameTime) draw();
}

void Terminal::beep() {
  if (active_) ::beep();
}

void Terminal::restore() {
  if (!active_) return;
  unwatchTerminal();
  if (undrawn_) draw();
  endwin();
  uninstallJobControl();
  active_ = false;
}

void Terminal::finish(const VirtualScreen& screen) {
  restore();
  std::string text;
  std::string blankRows;  // held back until a row with text follows them
  for (int row = 1; row <= std::min(screen.cursorRow(), kScreenRows); ++row) {
    const std::string line = trimmedRowText(screen, row, utf8_);
    if (line.empty()) {
      blankRows += '\n';
    } else {
      text += blankRows + line + '\n';
      blankRows.clear();
    }
  }
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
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
  werase(stdscr);
  if (screenFits()) {
    drawScreen();
  } else {
    drawEnlargeNotice();
  }
  wrefresh(stdscr);
  undrawn_ = false;
  lastDrawn_ = std::chrono::steady_clock::now();
}

bool Terminal::screenFits() const { return LINES >= kScreenRows && COLS >= shown_.width(); }

void Terminal::drawScreen() {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= shown_.width(); ++column) {
      putCell(row - 1, column - 1, shown_.cell(row, column), utf8_);
    }
  }
  curs_set(1);
  wmove(stdscr, std::clamp(shown_.cursorRow(), 1, kScreenRows) - 1,
        std::clamp(shown_.cursorColumn(), 1, shown_.width()) - 1);
}

void Terminal::drawEnlargeNotice() {
  const std::string notice = "Please enlarge the terminal to " + std::to_string(shown_.width()) +
                             " x " + std::to_string(kScreenRows);
  const int length = static_cast<int>(notice.size());
  mvwaddnstr(stdscr, LINES / 2, std::max(0, (COLS - length) / 2), notice.c_str(), COLS);
  curs_set(0);
}

void Terminal::noticeSignals() {
  if (breakRequested()) fail(FailureKind::Break);
  noticeJobControl();
  if (takeResize() && active_) retake();
}

void Terminal::noticeJobControl() {
  if (!active_) return;
  if (takeStopRequest()) {
    if (undrawn_) draw();  // the screen as it was, for the redraw after
    endwin();              // the terminal as the shell had it
    stopUntilContinued();
    takeContinued();
    retake();
  } else if (takeContinued()) {
    retake();  // stopped by another: the shell may have changed the terminal
  }
}

void Terminal::retake() {
  reset_prog_mode();
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resizeterm(size.ws_row, size.ws_col);
  }
  clearok(curscr, TRUE);  // repaint everything: the terminal may have lost it
  draw();
}

// The next key, reading the terminal for at most `waitMilliseconds` (and
// the escape delay more when a sequence has begun).
std::optional<Key> Terminal::takeKey(int waitMilliseconds) {
  noticeSignals();
  if (keys_.empty()) readInput(waitMilliseconds);
  while (keys_.empty() && decoder_.pending()) {
    if (!readInput(kEscapeDelayMilliseconds)) deliver(decoder_.timeOut());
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
  pollfd input{STDIN_FILENO, POLLIN, 0};
  if (poll(&input, 1, waitMilliseconds) <= 0) return false;  // nothing, or a signal
  if ((input.revents & POLLIN) == 0) fail(FailureKind::Break);
  unsigned char bytes[64];
  const ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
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
