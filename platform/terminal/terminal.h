// The real terminal, drawn with ncursesw: the display shows the virtual
// screen at the top left of the terminal (each code as its code page 437
// glyph in the locale's character set, or its plain ASCII look-alike where
// the set lacks it; colour 15 in bold, every other colour normal), and the
// keyboard decodes the bytes the terminal sends, in the same set, into
// keys of the PC model (platform/terminal/terminal_keys.h). A lone Escape
// is the Escape key once the escape delay has passed without a further
// byte: ESCDELAY milliseconds when the environment sets it, as for every
// ncurses program, else long enough for a function key whose bytes come
// apart over a slow link.
//
// The terminal is standard input and output when both are one; when either
// is redirected, it is the process's own terminal (/dev/tty), as for every
// full-screen program, so that nothing is drawn into a file.
//
// A terminal smaller than 25 rows by the screen width shows only a notice
// asking to enlarge it; the whole screen comes back when it is large enough.
// Keys typed meanwhile do not act on the hidden screen: each is answered with
// a beep and dropped.
//
// What is shown goes out to the terminal when the program next waits for a
// key, at the end, and while screens follow each other without a wait (a
// report, a progress line) at most once a frame (16 ms), not with every
// line: the last screen shown is always the one drawn.
//
// Ctrl-C and the signals of the Break (platform/ground/signals.h) make the
// keyboard raise the "Break" failure; so does the terminal going away. A
// fault of the program itself (SIGSEGV, SIGABRT, ...) puts the terminal
// back as it was before the program ends.
//
// Job control: the terminal's suspend character (Ctrl-Z as a rule, read as
// a byte in raw mode) and SIGTSTP restore the terminal and stop the job, at
// the next look at the keyboard or during a wait on the printer; once
// continued (SIGCONT, as after a shell's fg), the program takes the
// terminal back and redraws the screen as it was.
//
// This is the only file that includes curses.h.
#pragma once

#include <array>
#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/terminal/charset.h"
#include "platform/terminal/terminal_io.h"
#include "platform/terminal/terminal_keys.h"

namespace kartei {

class Terminal : public Display, public Keyboard {
 public:
  // Takes over the terminal (installing the signal handlers first). Raises
  // "Device I/O Error", with the reason as its detail and nothing drawn,
  // when there is no terminal, when TERM names a type that terminfo does
  // not know, or one without the cursor addressing that the screen needs
  // (dumb).
  Terminal();
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void show(const VirtualScreen& screen) override;
  void beep() override;
  void restore() override;
  // Restores the terminal, then writes the rows of the screen that are in
  // use (down to the cursor, trailing blanks left out) on the terminal, so
  // that the last screen, a failure report above all, stays readable after
  // curses has left the terminal's alternate screen.
  void finish(const VirtualScreen& screen) override;

  Key waitKey() override;
  std::optional<Key> pollKey() override;

 private:
  void draw();
  bool screenFits() const;  // the terminal is large enough for the screen
  void drawScreen();
  void drawEnlargeNotice();
  // Row `row` of the screen in the locale's character set, trailing blanks left out.
  std::string rowText(const VirtualScreen& screen, int row);
  void noticeSignals();
  // Makes a stop asked for, and takes a continued terminal back; raises nothing.
  void noticeJobControl();
  // Takes the terminal back after a stop or a resize: its modes, its size,
  // and the whole screen drawn again.
  void retake();
  std::optional<Key> takeKey(int waitMilliseconds);
  bool readInput(int waitMilliseconds);
  void deliver(const std::vector<TerminalInput>& inputs);

  struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  // Opens the terminal to drive into the members below.
  void openTerminal();

  // The terminal's streams: standard input and output, or /dev/tty (owned).
  std::unique_ptr<std::FILE, CloseFile> ownTerminal_;
  std::FILE* output_ = nullptr;
  int inputFd_ = -1;
  std::string charsetName_;  // the locale's character set
  Charset charset_;
  std::array<char32_t, 256> glyphs_;  // the character that shows each code
  int escapeDelayMilliseconds_;
  VirtualScreen shown_;   // what the terminal is to show, kept for redrawing
  bool undrawn_ = false;  // shown_ has changed since it was last drawn
  std::chrono::steady_clock::time_point lastDrawn_{};
  KeyDecoder decoder_;
  std::deque<Key> keys_;       // decoded keys not yet taken
  int suspendCharacter_ = -1;  // the terminal's suspend character, -1 for none
  bool active_ = false;        // curses has the terminal
};

}  // namespace kartei
