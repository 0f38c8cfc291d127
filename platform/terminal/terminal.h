// The real terminal, drawn with ncursesw: the display shows the virtual
// screen at the top left of the terminal (each code as its code page 437
// glyph, plain ASCII look-alikes when the locale is not UTF-8; colour 15 in
// bold, every other colour normal), and the keyboard decodes the bytes the
// terminal sends into keys of the PC model (platform/terminal/terminal_keys.h).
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
// Ctrl-C and the signals SIGINT, SIGTERM and SIGHUP make the keyboard raise
// the "Break" failure; so does the terminal going away.
//
// Job control: the terminal's suspend character (Ctrl-Z as a rule, read as
// a byte in raw mode) and SIGTSTP restore the terminal and stop the job, at
// the next look at the keyboard or during a wait on the printer; once
// continued (SIGCONT, as after a shell's fg), the program takes the
// terminal back and redraws the screen as it was.
//
// This is the only file that includes curses.h.
#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <vector>

#include "platform/terminal/terminal_io.h"
#include "platform/terminal/terminal_keys.h"

namespace kartei {

class Terminal : public Display, public Keyboard {
 public:
  // Takes over the terminal on standard input and output (installing the
  // signal handlers first). Raises "Device I/O Error" when there is no
  // terminal that curses can drive.
  Terminal();
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void show(const VirtualScreen& screen) override;
  void beep() override;
  void restore() override;
  // Restores the terminal, then writes the rows of the screen that are in
  // use (down to the cursor, trailing blanks left out) on standard output,
  // so that the last screen, a failure report above all, stays readable
  // after curses has left the terminal's alternate screen.
  void finish(const VirtualScreen& screen) override;

  Key waitKey() override;
  std::optional<Key> pollKey() override;

 private:
  void draw();
  bool screenFits() const;  // the terminal is large enough for the screen
  void drawScreen();
  void drawEnlargeNotice();
  void noticeSignals();
  // Makes a stop asked for, and takes a continued terminal back; raises nothing.
  void noticeJobControl();
  // Takes the terminal back after a stop or a resize: its modes, its size,
  // and the whole screen drawn again.
  void retake();
  std::optional<Key> takeKey(int waitMilliseconds);
  bool readInput(int waitMilliseconds);
  void deliver(const std::vector<TerminalInput>& inputs);

  VirtualScreen shown_;   // what the terminal is to show, kept for redrawing
  bool undrawn_ = false;  // shown_ has changed since it was last drawn
  std::chrono::steady_clock::time_point lastDrawn_{};
  KeyDecoder decoder_;
  std::deque<Key> keys_;  // decoded keys not yet taken
  bool utf8_ = false;
  int suspendCharacter_ = -1;  // the terminal's suspend character, -1 for none
  bool active_ = false;        // curses has the terminal
};

}  // namespace kartei
