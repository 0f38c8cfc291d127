// Headless mode: keys come from a key script, the screen goes to snapshots.
//
// A snapshot is a header line and 25 lines of exactly screenWidth glyphs:
//   --- screen N beeps B cursor R,C ---
// N counts snapshots from 1 in the file ("final" for the screen when the
// program ends), B the beeps since the previous snapshot of this process.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/terminal/key_script.h"
#include "platform/terminal/terminal_io.h"

namespace kartei {

class HeadlessTerminal : public Display, public Keyboard {
 public:
  using SnapshotSink = std::function<void(const std::string&)>;

  // `firstSnapshotNumber` is 1, or the number that follows the snapshots
  // already in the file when the program was handed over.
  HeadlessTerminal(ByteSource& keys, SnapshotSink sink, int firstSnapshotNumber = 1);

  void show(const VirtualScreen& screen) override { screen_ = &screen; }
  void beep() override { ++beeps_; }
  void restore() override {}
  void finish(const VirtualScreen& screen) override;

  Key waitKey() override;
  std::optional<Key> pollKey() override;

  // Beeps since the last snapshot.
  int beepCount() const { return beeps_; }
  // Bytes taken from the key source but not used (given back at a hand-over).
  int unusedByteCount() const { return script_.unusedByteCount(); }
  // True when the last key byte taken was a carriage return (see KeyScript).
  bool lastByteWasCarriageReturn() const { return script_.lastByteWasCarriageReturn(); }

 private:
  void writeSnapshot(const std::string& label);
  void takeAside(const PollMark& mark);

  KeyScript script_;
  SnapshotSink sink_;
  const VirtualScreen* screen_ = nullptr;
  int snapshotNumber_;
  int beeps_ = 0;
  bool snapshotWanted_ = false;
  // A key typed ahead by {POLL n}: taken by the n-th look without waiting.
  std::optional<Key> typedAhead_;
  int looksLeft_ = 0;
};

// The number of snapshots already written in `contents` of a screen-out file.
int countSnapshots(const std::string& contents);

}  // namespace kartei
