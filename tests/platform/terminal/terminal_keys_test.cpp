/*
 * Checks how a KeyDecoder turns the bytes a terminal sends into PC keys and Break requests. decode
 * feeds the bytes one at a time and notation writes each result as text, so a case is a comparison
 * of two strings. The decoder keeps unfinished sequences and characters between bytes; timeOut
 * stands for the passing of the escape delay, so no test waits for a clock. The tables cover the
 * default set and other charsets, and the last tests look at pending input and at sequences added
 * by the caller.
 */
#include "platform/terminal/terminal_keys.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace kartei {
namespace {

// Decoded input in the key notation of headless mode ("{F1}", "{#130}"),
// with "{BREAK}" for Ctrl-C.
std::string notation(const TerminalInput& input) {
  static const std::map<std::uint8_t, std::string> kExtendedNames = {
      {59, "F1"},   {60, "F2"},   {61, "F3"},   {62, "F4"},   {63, "F5"},
      {64, "F6"},   {65, "F7"},   {66, "F8"},   {67, "F9"},   {68, "F10"},
      {71, "HOME"}, {72, "UP"},   {73, "PGUP"}, {75, "LEFT"}, {77, "RIGHT"},
      {79, "END"},  {80, "DOWN"}, {81, "PGDN"}, {82, "INS"},  {83, "DEL"},
  };
  static const std::map<std::uint8_t, std::string> kCharacterNames = {
      {8, "BS"}, {9, "TAB"}, {13, "ENTER"}, {27, "ESC"}};
  // Asked first, because std::get<Key> throws when the input holds a BreakRequest.
  if (std::holds_alternative<BreakRequest>(input)) return "{BREAK}";
  const Key key = std::get<Key>(input);
  // The same number means different keys: 71 is HOME as an extended key but the letter G as a
  // character. The flag therefore has to be looked at before the code.
  if (key.extended) {
    const auto name = kExtendedNames.find(key.code);
    // A scan code outside the table is written as "{scan 84}", so an unexpected key shows up in
    // the comparison.
    return "{" +
           (name == kExtendedNames.end() ? "scan " + std::to_string(key.code) : name->second) + "}";
  }
  if (const auto name = kCharacterNames.find(key.code); name != kCharacterNames.end()) {
    return "{" + name->second + "}";
  }
  // Codes 33 to 126 stand for themselves, a brace included. A space is written {#32}, so that it
  // cannot be overlooked.
  if (key.code > 32 && key.code < 127) return std::string(1, static_cast<char>(key.code));
  return "{#" + std::to_string(key.code) + "}";
}

// Feeds each chunk byte by byte, then lets the escape delay pass; what the
// delay brings out is marked "{DELAY}".
std::string decode(KeyDecoder& decoder, const std::vector<std::string>& chunks) {
  std::string out;
  for (const std::string& chunk : chunks) {
    for (const char byte : chunk) {
      // One byte may bring out no input, or several: the x of "\x1bx" gives both Escape and x.
      for (const TerminalInput& input : decoder.feed(static_cast<std::uint8_t>(byte))) {
        out += notation(input);
      }
    }
    // The delay passes after every chunk, so the way a case is split matters: "\x1b1" in one chunk
    // is F1, while "\x1b" and "1" in two give {DELAY}{ESC}1.
    const std::vector<TerminalInput> late = decoder.timeOut();
    // The mark is written only when the delay brings something out. A cut escape sequence does; an
    // unfinished UTF-8 character is dropped without a trace.
    if (!late.empty()) out += "{DELAY}";
    for (const TerminalInput& input : late) out += notation(input);
  }
  return out;
}

struct DecodeCase {
  const char* what;
  std::vector<std::string> chunks;  // the escape delay passes after each
  std::string expected;
};

// The case of the endless sequence counts its 32 bytes from the Escape: Escape, the bracket and 30
// of the 40 digits are swallowed, so ten digits and the x come out as typed. A shorter sequence
// that is complete but unknown gives nothing at all.
TEST(KeyDecoder, DecodesTerminalBytesIntoPcKeys) {
  // Some literals are split because a hex escape takes in every hex digit that follows: "\x03b"
  // would be one character, not Ctrl-C and b. The text with byte 0 needs its length, since a
  // string made from a plain literal ends at the first zero.
  const std::vector<DecodeCase> cases = {
      {"printable bytes are their codes", {"Ab1 ~{"}, "Ab1{#32}~{"},
      {"Enter arrives as 13 or as 10", {"\r\n"}, "{ENTER}{ENTER}"},
      {"Backspace arrives as 8 or as 127", {"\b\x7f"}, "{BS}{BS}"},
      {"Tab and other control characters keep their codes", {"\t\x01\x1a"}, "{TAB}{#1}{#26}"},
      {"byte 0 is no key", {std::string("a\0b", 3)}, "ab"},
      {"Ctrl-C is a Break, in order with the keys around it",
       {"a\x03"
        "b"},
       "a{BREAK}b"},
      {"xterm cursor keys", {"\x1b[A\x1b[B\x1b[C\x1b[D"}, "{UP}{DOWN}{RIGHT}{LEFT}"},
      {"cursor keys in application mode", {"\x1bOA\x1bOB\x1bOC\x1bOD"}, "{UP}{DOWN}{RIGHT}{LEFT}"},
      {"Home in its four forms", {"\x1b[H\x1bOH\x1b[1~\x1b[7~"}, "{HOME}{HOME}{HOME}{HOME}"},
      {"End in its four forms", {"\x1b[F\x1bOF\x1b[4~\x1b[8~"}, "{END}{END}{END}{END}"},
      {"editing keys", {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~"}, "{INS}{DEL}{PGUP}{PGDN}"},
      {"xterm F1 to F4", {"\x1bOP\x1bOQ\x1bOR\x1bOS"}, "{F1}{F2}{F3}{F4}"},
      {"VT220 and rxvt F1 to F5",
       {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~"},
       "{F1}{F2}{F3}{F4}{F5}"},
      {"F6 to F10", {"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"}, "{F6}{F7}{F8}{F9}{F10}"},
      {"Linux console F1 to F5", {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E"}, "{F1}{F2}{F3}{F4}{F5}"},
      {"Alt+1 to Alt+0 are F1 to F10",
       {"\x1b"
        "1\x1b"
        "2\x1b"
        "3\x1b"
        "4\x1b"
        "5\x1b"
        "6\x1b"
        "7\x1b"
        "8\x1b"
        "9\x1b"
        "0"},
       "{F1}{F2}{F3}{F4}{F5}{F6}{F7}{F8}{F9}{F10}"},
      {"Escape alone is Escape once the delay has passed", {"\x1b"}, "{DELAY}{ESC}"},
      {"a digit after the delay is only a digit", {"\x1b", "1"}, "{DELAY}{ESC}1"},
      {"Escape twice", {"\x1b\x1b"}, "{ESC}{DELAY}{ESC}"},
      {"Escape then a letter at once (Alt+letter) is Escape and the letter", {"\x1bx"}, "{ESC}x"},
      {"a sequence cut short by the delay is Escape and the bytes as typed",
       {"\x1b["},
       "{DELAY}{ESC}["},
      {"unknown sequences are dropped whole",
       {"\x1b[1;5A\x1b[23~\x1b[[Z\x1bOx"
        "a"},
       "a"},
      {"a control byte inside a sequence ends it and counts itself", {"\x1b[1\r"}, "{ENTER}"},
      {"a sequence still going after 32 bytes ends there, the rest as typed",
       {"\x1b[" + std::string(40, '1') + "x"},
       "1111111111x"},
      {"UTF-8 letters become their code page 437 codes",
       {"\xc3\xa9\xc3\xbc\xc3\x87"},
       "{#130}{#129}{#128}"},
      {"the sharp s and the letters of 160 to 165",
       {"\xc3\x9f\xc3\xb1\xc3\x91\xc3\xa1"},
       "{#225}{#164}{#165}{#160}"},
      {"UTF-8 box and shade glyphs",
       {"\xe2\x94\x80\xe2\x96\x91\xe2\x95\xac"},
       "{#196}{#176}{#206}"},
      {"glyphs of the control codes and no-break space", {"\xe2\x98\xba\xc2\xa0"}, "{#1}{#255}"},
      {"characters code page 437 lacks are ignored",
       {"\xe2\x82\xac\xf0\x9f\x98\x80"
        "a"},
       "a"},
      {"an unfinished UTF-8 character is dropped after the delay", {"\xc3", "a"}, "a"},
      {"a broken UTF-8 character is dropped, the stray byte counts",
       {"\xc3"
        "a"},
       "a"},
      {"bytes that start no UTF-8 character are ignored",
       {"\xa9\xff\xc0"
        "a"},
       "a"},
  };
  for (const DecodeCase& c : cases) {
    // A new decoder for each case, so that no unfinished sequence reaches the next one.
    KeyDecoder decoder;
    EXPECT_EQ(decode(decoder, c.chunks), c.expected) << c.what;
  }
}

TEST(KeyDecoder, DecodesCharactersInTheLocalesSet) {
  struct CharsetCase {
    const char* what;
    const char* charset;
    std::vector<std::string> chunks;
    std::string expected;
  };
  // The same byte means different things by set. 0xa4 is the currency sign in Latin-1 and the euro
  // sign in Latin-9, both unknown to code page 437, so neither gives a key. 0xc3 0xbc, one letter
  // in UTF-8, is here A tilde, which is dropped, and a quarter, code 172. 0x80 is a control byte
  // in Latin-1 but a horizontal line in KOI8-R, code 196.
  const std::vector<CharsetCase> cases = {
      {"Latin-1 letters are single bytes",
       "ISO-8859-1",
       {"\xfc\xe9\xdf\xc7\xf1"},
       "{#129}{#130}{#225}{#128}{#164}"},
      {"Latin-1 no-break space, and the pound and yen signs",
       "ISO-8859-1",
       {"\xa0\xa3\xa5"},
       "{#255}{#156}{#157}"},
      {"Latin-1 control bytes and letters code page 437 lacks are no keys",
       "ISO-8859-1",
       {"\x85\x9b\xa4\xe9"},
       "{#130}"},
      {"a Latin-1 letter then Escape", "ISO-8859-1", {"\xfc\x1b"}, "{#129}{DELAY}{ESC}"},
      {"Latin-9 has the euro sign where Latin-1 has the currency sign",
       "ISO-8859-15",
       {"\xa4\xfc"},
       "{#129}"},
      {"KOI8-R sends box-drawing characters as single bytes",
       "KOI8-R",
       {"\x80\x81"},
       "{#196}{#179}"},
      {"UTF-8 bytes in Latin-1 are Latin-1 letters each: A tilde (none) and a quarter",
       "ISO-8859-1",
       {"\xc3\xbc"},
       "{#172}"},
      {"in ASCII (the C locale) every byte above 127 is no key",
       "ANSI_X3.4-1968",
       {"\xfc\xc3\xbc"
        "a"},
       "a"},
      {"a set the C library does not know is ASCII",
       "NO-SUCH-SET",
       {"\xfc"
        "a"},
       "a"},
  };
  for (const CharsetCase& c : cases) {
    // The set is fixed when the decoder is made; the other tests use the default, which reads
    // UTF-8.
    KeyDecoder decoder(c.charset);
    EXPECT_EQ(decode(decoder, c.chunks), c.expected) << c.what;
  }
}

TEST(KeyDecoder, KnownSequencesNeedNoDelay) {
  KeyDecoder decoder;
  // The final "~" completes F10, so nothing is left that a delay would have to settle.
  for (const char byte : std::string("\x1b[21~")) decoder.feed(static_cast<std::uint8_t>(byte));
  EXPECT_FALSE(decoder.pending());
  // A lone Escape may be the key or the start of a sequence, so it stays pending until more bytes
  // or the delay decide.
  decoder.feed(0x1b);
  EXPECT_TRUE(decoder.pending());
}

TEST(KeyDecoder, TakesSequencesOfTheTerminalsOwnDescription) {
  KeyDecoder decoder;
  // "\x1b[M" is new to the decoder, while "\x1b[H" is Home by default: an added sequence takes the
  // place of a built-in one, so End comes out.
  decoder.addSequence("\x1b[M", Key::scan(kScanF1));
  decoder.addSequence("\x1b[H", Key::scan(kScanEnd));
  decoder.addSequence("\x7f", Key::scan(kScanDelete));  // not an escape sequence: refused
  // 0x7f is still Backspace, which shows that the refused sequence changed nothing.
  EXPECT_EQ(decode(decoder, {"\x1b[M\x1b[H\x7f"}), "{F1}{END}{BS}");
}

}  // namespace
}  // namespace kartei
