// The prompt line and the line editor, driven by keys.
#include <gtest/gtest.h>

#include "console/line_editor.h"
#include "tests/console/dialogue.h"

namespace kartei::testing {
namespace {

// Each ask() queues its keys, sets the rule and runs one question to its end. Keys left unread
// stay in the queue for the next call, so a row must use up what it types.
class LineEditorTest : public ConsoleTest {
 protected:
  // Asks `question` under the rule and returns the answer.
  std::string ask(const std::string& pairs, AnswerLength length, Case letters,
                  const std::string& keys, const std::string& question = "Q:") {
    typeKeys(keys);
    setInputRule(state(), pairs, length, letters);
    std::string answer;
    // Returned also proves that the keys were enough: a question still waiting would give
    // KeysRanOut and an empty answer.
    EXPECT_EQ(run([&](Console& s) { answer = askQuestion(s, question); }), Ending::Returned);
    return answer;
  }
};

TEST_F(LineEditorTest, QuestionInBrightFieldInNormalColour) {
  typeKeys("ab");
  setInputRule(state(), " z", upTo(5));
  // No Enter is typed, so the run stops with the field still open and the screen can be looked at
  // as it is during typing.
  EXPECT_EQ(run([](Console& s) { askQuestion(s, "Name:"); }), Ending::KeysRanOut);
  EXPECT_EQ(screenText(25), "Name:ab___");
  EXPECT_EQ(cell(25, 1).colour, kBrightColour);
  EXPECT_EQ(cell(25, 5).colour, kBrightColour);
  EXPECT_EQ(cell(25, 6).colour, kNormalColour);
  // The question fills columns 1 to 5, a and b stand in 6 and 7, and the cursor waits on the first
  // of the three underscores left, column 8.
  EXPECT_EQ(cursor(), std::make_pair(25, 8));
}

TEST_F(LineEditorTest, AnswersUnderTheRules) {
  struct Row {
    const char* pairs;
    AnswerLength length;
    Case letters;
    const char* keys;
    const char* answer;
    int beeps;
    const char* shows;
  };
  // The pairs are ranges with both ends included: AYay allows A to Y and a to y, so z beeps, while
  // BA runs backwards and allows nothing. In the first row Enter after two letters beeps, the
  // second d fills the field and the next Enter ends it. In the last row the codes 123 to 125 lie
  // above z and give three beeps, and the code 96 is allowed but keeps its form.
  const Row cases[] = {
      {"AYay", exactly(3), Case::upper, "ad\nd\n", "ADD", 1,
       "too short beeps; upper-cased after Enter"},
      {"AYay", exactly(3), Case::upper, "addd\n", "ADD", 1, "a fourth letter beeps"},
      {"AYay", exactly(3), Case::upper, "zadx{BS}d\n", "ADD", 1,
       "z cannot be typed; Backspace frees a place"},
      {"09", between(1, 2), Case::asTyped, "\n12\n", "12", 1, "Enter on an empty field beeps"},
      {"09", between(1, 2), Case::asTyped, "1x2\n", "12", 1, "a letter beeps"},
      {"BA", upTo(1), Case::asTyped, "xy\n", "", 2, "BA allows nothing"},
      {" z", upTo(3), Case::asTyped, "abc{BS}d\n", "abd", 0,
       "backspace at the maximum frees a place"},
      {" z", upTo(3), Case::asTyped, "ab{LEFT}c\n", "ac", 0, "Left arrow is Backspace"},
      {" z", upTo(3), Case::asTyped, "{BS}{RIGHT}{HOME}{ESC}{F1}{TAB}a\n", "a", 6,
       "refused keys beep"},
      {"azAZ09", between(1, 8), Case::asTyped, "MixEd9\n", "MixEd9", 0, "the case typed stays"},
      {"AZaz09", upTo(8), Case::upper, "MixEd9\n", "MIXED9", 0, "upper-casing leaves digits"},
      {" z", upTo(12), Case::upper, "a`{|}\n", "A`", 3, "only codes above 96 are upper-cased"},
  };
  for (const Row& c : cases) {
    // Drops beeps from before the row, so that the count below is the row's own.
    takeBeeps();
    EXPECT_EQ(ask(c.pairs, c.length, c.letters, c.keys), c.answer) << c.shows;
    EXPECT_EQ(takeBeeps(), c.beeps) << c.shows;
  }
}

TEST_F(LineEditorTest, EnterBlanksTheUnusedUnderscores) {
  typeKeys("ab\n");
  setInputRule(state(), " z", upTo(6));
  EXPECT_EQ(run([](Console& s) {
              s.screen.moveTo(3, 10);
              editLine(s);
            }),
            Ending::Returned);
  // The field covers columns 10 to 15. The seven characters compared are ab, four blanks in place
  // of the underscores, and column 16 behind the field, where the cursor ends.
  EXPECT_EQ(screenRow(3).substr(9, 7), "ab     ");
  EXPECT_EQ(cursor(), std::make_pair(3, 16));
}

TEST_F(LineEditorTest, BackspaceRestoresTheUnderscore) {
  typeKeys("abc{BS}");
  setInputRule(state(), " z", upTo(4));
  EXPECT_EQ(run([](Console& s) { askQuestion(s, "Q:"); }), Ending::KeysRanOut);
  EXPECT_EQ(screenText(25), "Q:ab__");
  // Q: takes two columns and ab the next two, so the cursor is back on column 5, the place that c
  // had.
  EXPECT_EQ(cursor(), std::make_pair(25, 5));
}

TEST_F(LineEditorTest, TheMinimumHoldsForOneQuestion) {
  setInputRule(state(), " z", between(1, 12));
  // The first Enter ends the answer a. The second meets an empty field, which a minimum of 1 would
  // refuse with a beep; no beep shows that the minimum was gone by then.
  typeKeys("a\n\n");
  EXPECT_EQ(run([](Console& s) {
              askQuestion(s, "first");
              EXPECT_EQ(askQuestion(s, "second"), "");
            }),
            Ending::Returned);
  EXPECT_EQ(takeBeeps(), 0);
}

TEST_F(LineEditorTest, UpperCasingIsClearedAfterOneQuestion) {
  typeKeys("y\nab\n");
  EXPECT_EQ(run([](Console& s) {
              EXPECT_EQ(askYesNo(s, "Sure? "), "Y");
              // The fields are set directly and not through setInputRule, which takes a letter
              // case of its own. Upper-casing left over from the yes or no question would show as
              // AB.
              s.inputRule.allowedPairs = " z";
              s.inputRule.lengthCode = 5;
              EXPECT_EQ(askQuestion(s, "Next:"), "ab");
            }),
            Ending::Returned);
}

TEST_F(LineEditorTest, PromptLineShapes) {
  typeKeys("x\n");
  EXPECT_EQ(run([](Console& s) {
              s.screen.moveTo(25, 1);
              // Fills the line first, so that any remains of it would show after the answer.
              s.screen.putText(std::string(79, '#'));
              waitForEnter(s, "Done.");
            }),
            Ending::Returned);
  // The one beep is for the x, which is no answer here; Enter then ends the wait.
  EXPECT_EQ(takeBeeps(), 1);
  EXPECT_EQ(screenText(25), "") << "the prompt line is cleared after the answer";
  EXPECT_EQ(cursor(), std::make_pair(25, 1));

  // Adds no keys, so both questions below stop at once and leave their prompts on the screen.
  typeKeys("");
  EXPECT_EQ(run([](Console& s) { waitForEnter(s, ""); }), Ending::KeysRanOut);
  EXPECT_EQ(screenText(25), " Press (ENTER):_");
  EXPECT_EQ(run([](Console& s) { askYesNo(s, "Is this right? "); }), Ending::KeysRanOut);
  EXPECT_EQ(screenText(25), "Is this right? _");
}

TEST_F(LineEditorTest, FunctionKeysTypeTheirTexts) {
  // Keys are numbered from 0 here, so 6 is F7. The carriage return at the end of the text acts as
  // Enter, which is why the first question below needs no typed one.
  state().programFunctionKey(6, "SOR\r");
  EXPECT_EQ(ask("AYay", exactly(3), Case::upper, "{F7}"), "SOR");
  EXPECT_EQ(ask("AYay", exactly(3), Case::upper, "{F8}add\n"), "ADD") << "an empty key beeps";
  EXPECT_EQ(takeBeeps(), 1);
}

TEST_F(LineEditorTest, AFieldPastTheLastColumnWrapsWithoutLosingCharacters) {
  std::string typed(30, 'k');
  typeKeys(typed + "\n");
  setInputRule(state(), " z", upTo(30));
  std::string answer;
  EXPECT_EQ(run([&](Console& s) {
              s.screen.moveTo(23, 70);
              answer = editLine(s);
            }),
            Ending::Returned);
  EXPECT_EQ(answer, typed);
  // Columns 70 to 80 take 11 characters and the next row the other 19, together the 30 typed.
  EXPECT_EQ(screenRow(23).substr(69), std::string(11, 'k'));
  EXPECT_EQ(screenRow(24).substr(0, 19), std::string(19, 'k'));
}

TEST_F(LineEditorTest, RefusedFirstCharactersAndTrailingBlanks) {
  // The first slash beeps and takes no place, so a becomes the first character and the second
  // slash is accepted.
  typeKeys("/a/\n");
  setInputRule(state(), " z", upTo(5));
  state().inputRule.refusedFirst = "/\\";
  std::string answer;
  EXPECT_EQ(run([&](Console& s) { answer = editLine(s); }), Ending::Returned);
  EXPECT_EQ(answer, "a/") << "refused only at the first place";
  EXPECT_EQ(takeBeeps(), 1);
  EXPECT_TRUE(state().inputRule.refusedFirst.empty()) << "for one question only";

  // Enter after the blank beeps and leaves the field open; Backspace takes the blank away and the
  // next Enter returns ab.
  typeKeys("ab \n{BS}\n");
  setInputRule(state(), " z", upTo(5));
  state().inputRule.refuseTrailingBlank = true;
  EXPECT_EQ(run([&](Console& s) { answer = editLine(s); }), Ending::Returned);
  EXPECT_EQ(answer, "ab");
  EXPECT_EQ(takeBeeps(), 1);
}

}  // namespace
}  // namespace kartei::testing
