// What the system needs of a terminal: a display that shows the virtual
// screen and sounds the bell, and a keyboard in the PC key model. The real
// terminal (ncursesw) and the headless key script both provide the pair.
#pragma once

#include <optional>

#include "platform/terminal/key.h"
#include "platform/terminal/virtual_screen.h"

namespace kartei {

class Display {
 public:
  virtual ~Display() = default;
  // Brings what the user sees up to date with `screen`: at once, or, while
  // screens follow each other without a wait, within a frame's time; the
  // last screen shown is always what the user sees before a key is waited
  // for and at the end.
  virtual void show(const VirtualScreen& screen) = 0;
  virtual void beep() = 0;
  // Leaves the terminal as it was before the program started (before an
  // exec or an exit). Safe to call more than once.
  virtual void restore() = 0;
  // Called once when the program ends normally or through a failure (not on
  // a hand-over): headless mode writes its final screen here.
  virtual void finish(const VirtualScreen& screen) = 0;
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Waits for the next key. Throws Failure(Break) on Ctrl-C or a signal;
  // headless mode throws KeysExhausted when no key is left.
  virtual Key waitKey() = 0;
  // Looks at the keyboard without waiting: a key if one is waiting.
  virtual std::optional<Key> pollKey() = 0;
};

// Headless mode ran out of keys while a key was wanted (exit status 3).
struct KeysExhausted {};

}  // namespace kartei
