// The printer's sheets: where the bytes of a job put their characters.
#include "print/sheets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kartei {
namespace {

using namespace std::string_literals;

// Lines count from 1, so the first one below the top margin is kMarginLines + 1. The last one
// printed on is kSheetLines - kMarginLines, which leaves 60 lines of text between the margins.
constexpr int kFirstLine = kMarginLines + 1;
// Pitches are inches per character. At 0.1, 80 characters fill the 8 inches of a line exactly; at
// 1/17.1, 132 take about 7.72 inches, so they fit without a wrap.
constexpr double kNormal = 0.1;
constexpr double kCondensed = 1 / 17.1;

PrintStyle condensed() { return PrintStyle{.condensed = true}; }
PrintStyle doubleWidth() { return PrintStyle{.doubleWidth = true}; }
PrintStyle bold() { return PrintStyle{.bold = true}; }
PrintStyle underlined() { return PrintStyle{.underline = true}; }

// Takes the fields in the order the cases read best, line, left edge in inches, then codes, with
// plain style and normal pitch as defaults. A wide or condensed run must name its pitch as well as
// its style, since neither is derived from the other here.
GlyphRun run(int line, double left, std::string codes, PrintStyle style = {},
             double pitch = kNormal) {
  return GlyphRun{line, left, pitch, style, std::move(codes)};
}

void expectRuns(const std::vector<GlyphRun>& actual, const std::vector<GlyphRun>& expected,
                const std::string& what) {
  // A differing count ends this helper before the loop can index past the shorter list, but the
  // calling test goes on.
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_EQ(actual[i].line, expected[i].line) << what << ", run " << i;
    // Positions are sums of fractions such as 0.1 + 2/17.1, so they are compared within a
    // tolerance instead of bit by bit.
    EXPECT_NEAR(actual[i].left, expected[i].left, 1e-9) << what << ", run " << i;
    EXPECT_NEAR(actual[i].pitch, expected[i].pitch, 1e-9) << what << ", run " << i;
    EXPECT_EQ(actual[i].style, expected[i].style) << what << ", run " << i;
    EXPECT_EQ(actual[i].codes, expected[i].codes) << what << ", run " << i;
  }
}

TEST(SheetsTest, TheBytesOfOneSheet) {
  struct Case {
    const char* what;
    std::string job;
    std::vector<GlyphRun> runs;
  };
  const int l = kFirstLine;
  // A hex escape takes every hex digit after it, so literals are split where the text goes on with
  // a letter such as B or E. Jobs holding a zero byte carry the s suffix, or they would end at
  // that byte. In the tab case B follows a stop at column 8 (0.8 inch) and ends at column 9, so
  // two more tabs lead to columns 16 and 24 (2.4 inches).
  const std::vector<Case> cases = {
      {"a line end is 13 10; blanks belong to the run",
       "AB C\r\nD",
       {run(l, 0, "AB C"), run(l + 1, 0, "D")}},
      {"13 alone goes back over the same line", "ABC\r__", {run(l, 0, "ABC"), run(l, 0, "__")}},
      {"10 alone goes down and keeps the column", "AB\nC", {run(l, 0, "AB"), run(l + 1, 0.2, "C")}},
      {"9 goes to the next tab stop of eight",
       "A\tB\t\tC",
       {run(l, 0, "A"), run(l, 0.8, "B"), run(l, 2.4, "C")}},
      {"15 and 18: condensed on and off",
       "A\x0f"
       "BC\x12"
       "D",
       {run(l, 0, "A"), run(l, 0.1, "BC", condensed(), kCondensed),
        run(l, 0.1 + 2 * kCondensed, "D")}},
      {"14 doubles the width for the rest of the line; 20 ends it",
       "\x0e"
       "AB\x14"
       "C\r\n\x0e"
       "D\r\nE",
       {run(l, 0, "AB", doubleWidth(), 0.2), run(l, 0.4, "C"),
        run(l + 1, 0, "D", doubleWidth(), 0.2), run(l + 2, 0, "E")}},
      {"27 E and 27 F: bold",
       "A\x1b"
       "EB\x1b"
       "FC",
       {run(l, 0, "A"), run(l, 0.1, "B", bold()), run(l, 0.2, "C")}},
      {"27 - with 1 or \"1\", 0 or \"0\": underline",
       "\x1b-\x01"
       "A\x1b-0B\x1b-1C\x1b-\x00"
       "D"s,
       {run(l, 0, "A", underlined()), run(l, 0.1, "B"), run(l, 0.2, "C", underlined()),
        run(l, 0.3, "D")}},
      {"27 @ is back to normal",
       "\x0f\x1b"
       "E\x1b-1A\x1b@B",
       {run(l, 0, "A", PrintStyle{.condensed = true, .bold = true, .underline = true}, kCondensed),
        run(l, kCondensed, "B")}},
      {"other control codes and escapes print nothing and move nothing",
       "A\x07\x1b"
       "x\x01\x1b"
       "P\x1b$\x10\x00"
       "B\x7f\xc9\xcd"s,
       {run(l, 0, "AB\x7f\xc9\xcd")}},
      {"a line longer than 8 inches goes on at the start of the next",
       std::string(81, 'x'),
       {run(l, 0, std::string(80, 'x')), run(l + 1, 0, "x")}},
      {"132 condensed characters fit on a line",
       "\x0f" + std::string(132, 'y'),
       {run(l, 0, std::string(132, 'y'), condensed(), kCondensed)}},
  };
  for (const Case& c : cases) {
    const std::vector<Sheet> sheets = printSheets(c.job);
    ASSERT_EQ(sheets.size(), 1u) << c.what;
    expectRuns(sheets[0].runs, c.runs, c.what);
  }
}

TEST(SheetsTest, FormFeedsAndFullSheetsStartNewSheets) {
  // Condensed mode is set after A, so only B shows it. The line end after the first form feed puts
  // B on the second line of its sheet, and the closing form feed opens a third sheet that stays
  // empty.
  const std::vector<Sheet> sheets = printSheets("A\x0f\x0c\r\nB\x0c");
  ASSERT_EQ(sheets.size(), 3u) << "one sheet more than the form feeds";
  expectRuns(sheets[0].runs, {run(kFirstLine, 0, "A")}, "first sheet");
  expectRuns(sheets[1].runs, {run(kFirstLine + 1, 0, "B", condensed(), kCondensed)},
             "the mode holds across the form feed");
  EXPECT_TRUE(sheets[2].runs.empty());

  std::string sixtyOneLines;
  // The line end after "60" passes the last printable line, so "61" opens the second sheet. The
  // line end after "61" stays on that sheet and adds none.
  for (int i = 1; i <= 61; ++i) sixtyOneLines += std::to_string(i) + "\r\n";
  const std::vector<Sheet> full = printSheets(sixtyOneLines);
  ASSERT_EQ(full.size(), 2u) << "60 lines are printed on a sheet";
  EXPECT_EQ(full[0].runs.back().line, kSheetLines - kMarginLines);
  expectRuns(full[1].runs, {run(kFirstLine, 0, "61")}, "the 61st line");
}

TEST(SheetsTest, AnEmptyJobIsOneEmptySheet) {
  const std::vector<Sheet> sheets = printSheets("");
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_TRUE(sheets[0].runs.empty());
}

}  // namespace
}  // namespace kartei
