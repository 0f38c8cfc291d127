/*
 * Turns the tokens of a key script into keys and writes the last shown screen as text snapshots. A
 * snapshot request is only noted when read; waitKey carries it out before it reads the next token.
 * A key marked as typed ahead is set aside, and pollKey gives it out after the marked number of
 * looks.
 */
#include "platform/terminal/headless.h"

#include "platform/ground/failure.h"
#include "platform/ground/signals.h"

namespace kartei {

HeadlessTerminal::HeadlessTerminal(ByteSource& keys, SnapshotSink sink, int firstSnapshotNumber)
    : script_(keys), sink_(std::move(sink)), snapshotNumber_(firstSnapshotNumber) {}

void HeadlessTerminal::writeSnapshot(const std::string& label) {
  if (!screen_) return;
  std::string header = "--- screen " + label + " beeps " + std::to_string(beeps_) + " cursor " +
                       std::to_string(screen_->cursorRow()) + "," +
                       std::to_string(screen_->cursorColumn()) + " ---\n";
  beeps_ = 0;
  if (sink_) sink_(header + screen_->text());
}

void HeadlessTerminal::finish(const VirtualScreen& screen) {
  screen_ = &screen;
  writeSnapshot("final");
}

void HeadlessTerminal::takeAside(const PollMark& mark) {
  auto token = script_.next();
  while (token && std::holds_alternative<SnapRequest>(*token)) {
    snapshotWanted_ = true;
    token = script_.next();
  }
  if (!token || !std::holds_alternative<Key>(*token)) return;
  typedAhead_ = std::get<Key>(*token);
  looksLeft_ = mark.looks;
}

Key HeadlessTerminal::waitKey() {
  for (;;) {
    if (breakRequested()) fail(FailureKind::Break);
    // Done before the next read, so a request that ends the script is still written before
    // KeysExhausted is thrown.
    if (snapshotWanted_) {
      snapshotWanted_ = false;
      writeSnapshot(std::to_string(snapshotNumber_++));
    }
    auto token = script_.next();
    if (!token) throw KeysExhausted{};
    if (auto* key = std::get_if<Key>(&*token)) return *key;
    if (std::holds_alternative<SnapRequest>(*token)) snapshotWanted_ = true;
    // The marked key is kept for pollKey and this wait goes on: with "{POLL 2}ab", b is returned
    // here and the second pollKey then gives a.
    if (auto* mark = std::get_if<PollMark>(&*token)) takeAside(*mark);
  }
}

std::optional<Key> HeadlessTerminal::pollKey() {
  if (breakRequested()) fail(FailureKind::Break);
  if (!typedAhead_) {
    // Only a marked key can be seen without waiting; anything else is left
    // for the reads that wait.
    const KeyToken* token = script_.peek();
    const auto* mark = token != nullptr ? std::get_if<PollMark>(token) : nullptr;
    if (mark == nullptr) return std::nullopt;
    // Copied because the mark lies in the script's queue, from which next() removes it.
    const PollMark taken = *mark;
    script_.next();
    takeAside(taken);
  }
  // The look that finds the mark counts too, so {POLL 1} gives its key at once.
  if (typedAhead_ && --looksLeft_ <= 0) {
    Key key = *typedAhead_;
    typedAhead_.reset();
    return key;
  }
  return std::nullopt;
}

int countSnapshots(const std::string& contents) {
  int count = 0;
  std::size_t position = 0;
  const std::string marker = "--- screen ";
  while ((position = contents.find(marker, position)) != std::string::npos) {
    bool atLineStart = position == 0 || contents[position - 1] == '\n';
    position += marker.size();
    // The digit test leaves out the "final" header, which takes no number.
    if (atLineStart && position < contents.size() && contents[position] >= '0' &&
        contents[position] <= '9')
      ++count;
  }
  return count;
}

}  // namespace kartei
