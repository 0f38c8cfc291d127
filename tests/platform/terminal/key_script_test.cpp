// The key notation of headless mode and the snapshots it writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/headless.h"

namespace kartei {
namespace {

// Writes a token as short text, so that a failed comparison can be read: "c13" for a character,
// "x59" for an extended key, "POLL7" for a mark of seven looks.
std::string describe(const KeyToken& token) {
  if (std::holds_alternative<SnapRequest>(token)) return "SNAP";
  if (auto* mark = std::get_if<PollMark>(&token)) return "POLL" + std::to_string(mark->looks);
  Key key = std::get<Key>(token);
  return (key.extended ? "x" : "c") + std::to_string(key.code);
}

std::vector<std::string> tokensOf(const std::string& script) {
  StringByteSource source(script);
  KeyScript keys(source);
  std::vector<std::string> tokens;
  while (auto token = keys.next()) tokens.push_back(describe(*token));
  return tokens;
}

TEST(KeyScript, ReadsEveryNotation) {
  struct Case {
    const char* script;
    std::vector<std::string> tokens;
    const char* shows;
  };
  // {POLL} without a number stands for one look. A brace that names nothing is given back
  // character by character: {#256} becomes the codes of "{", "#", "2", "5", "6" and "}".
  const Case cases[] = {
      {"ab", {"c97", "c98"}, "plain bytes are their own keys"},
      {"\n", {"c13"}, "a line feed is Enter"},
      {"\r\n", {"c13"}, "a CR LF pair is one Enter"},
      {"\r\r", {"c13", "c13"}, "two carriage returns are two Enters"},
      {"\n\n", {"c13", "c13"}, "two line feeds are two Enters"},
      {"{ENTER}{ESC}{BS}{TAB}", {"c13", "c27", "c8", "c9"}, "named characters"},
      {"{F1}{F10}", {"x59", "x68"}, "function keys as scan codes"},
      {"{HOME}{UP}{PGUP}{LEFT}{RIGHT}{END}{DOWN}{PGDN}{INS}{DEL}",
       {"x71", "x72", "x73", "x75", "x77", "x79", "x80", "x81", "x82", "x83"},
       "the extended keys"},
      {"{#123}{#0}{#255}", {"c123", "c0", "c255"}, "characters by code"},
      {"{SNAP}{POLL}{POLL 7}", {"SNAP", "POLL1", "POLL7"}, "snapshots and polls"},
      {"{X}", {"c123", "c88", "c125"}, "a brace that names nothing stands for itself"},
      {"{#256}", {"c123", "c35", "c50", "c53", "c54", "c125"}, "a code above 255 names nothing"},
  };
  for (const Case& c : cases) EXPECT_EQ(tokensOf(c.script), c.tokens) << c.shows;
}

struct Terminal {
  // The output lambda holds `this`, so the object must stay where it was made.
  explicit Terminal(const std::string& script)
      : source(script), terminal(source, [this](const std::string& text) { out += text; }) {
    // Shown once only: the tests change `screen` afterwards, and a snapshot tells the screen as it
    // is when written.
    terminal.show(screen);
  }
  // Members are made in this order and destroyed in reverse, so the source, the text and the
  // screen are there for as long as the terminal is.
  StringByteSource source;
  std::string out;
  VirtualScreen screen;
  HeadlessTerminal terminal;
};

TEST(HeadlessTerminal, SnapshotComesWhenTheNextKeyIsWanted) {
  Terminal t("a{SNAP}b");
  EXPECT_EQ(t.terminal.waitKey(), Key::character('a'));
  // The beeps and the changes to the screen come after the key before {SNAP}, and the snapshot
  // must hold them all: it is written only by the second waitKey.
  t.terminal.beep();
  t.terminal.beep();
  t.screen.cell(1, 1).code = 201;
  t.screen.setCursor(25, 3);
  EXPECT_TRUE(t.out.empty());
  EXPECT_EQ(t.terminal.waitKey(), Key::character('b'));
  // The header is 37 bytes with its line feed. The first row follows: code 201 as three UTF-8
  // bytes and a space, 4 in all.
  ASSERT_EQ(t.out.substr(0, 37), "--- screen 1 beeps 2 cursor 25,3 ---\n");
  EXPECT_EQ(t.out.substr(37, 4), "\u2554 ");
  t.terminal.finish(t.screen);
  // The count of beeps starts again after each snapshot, hence 0, and countSnapshots leaves the
  // final screen out.
  EXPECT_NE(t.out.find("--- screen final beeps 0 cursor 25,3 ---\n"), std::string::npos);
  EXPECT_EQ(countSnapshots(t.out), 1);
}

TEST(HeadlessTerminal, RunningOutOfKeysIsReported) {
  Terminal t("");
  EXPECT_THROW(t.terminal.waitKey(), KeysExhausted);
}

// Two looks find nothing and the third brings Escape; the x behind it carries no mark and goes to
// a waiting read.
TEST(HeadlessTerminal, PolledKeyWaitsForItsLook) {
  Terminal t("{POLL 3}{ESC}x");
  EXPECT_FALSE(t.terminal.pollKey());
  EXPECT_FALSE(t.terminal.pollKey());
  EXPECT_EQ(t.terminal.pollKey(), Key::character(kEscape));
  EXPECT_EQ(t.terminal.waitKey(), Key::character('x'));
}

TEST(HeadlessTerminal, LooksWithoutWaitingSeeNoUnmarkedKey) {
  Terminal t("ab");
  EXPECT_FALSE(t.terminal.pollKey());
  EXPECT_EQ(t.terminal.waitKey(), Key::character('a'));
  // The count is 0 although no call has returned b.
  EXPECT_EQ(t.terminal.unusedByteCount(), 0);
}

TEST(HeadlessTerminal, WaitingReadsPassOverAMarkedKey) {
  Terminal t("{POLL 2}{ESC}\n");
  // Enter overtakes the marked Escape. The wait is not counted as a look, so Escape still needs
  // two polls.
  EXPECT_EQ(t.terminal.waitKey(), Key::character(kEnter));
  EXPECT_FALSE(t.terminal.pollKey());
  EXPECT_EQ(t.terminal.pollKey(), Key::character(kEscape));
}

}  // namespace
}  // namespace kartei
