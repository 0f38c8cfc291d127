// TEMPORARY STUB (not committed)
#pragma once
#include "platform/terminal_io.h"
namespace kartei {
// Shows nothing and has no keys: a wait ends at once with KeysExhausted, and a poll finds nothing.
class Terminal : public Display, public Keyboard {
 public:
  void show(const VirtualScreen&) override {}
  void beep() override {}
  void restore() override {}
  void finish(const VirtualScreen&) override {}
  Key waitKey() override { throw KeysExhausted{}; }
  std::optional<Key> pollKey() override { return std::nullopt; }
};
}
