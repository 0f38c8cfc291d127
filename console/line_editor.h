// The prompt line (row 25) and the line editor through which every answer
// is typed.
//
// The rule in force persists from question to question: editLine keeps only
// the maximum of `lengthCode` (the minimum holds for one question), and
// askQuestion clears `upperCase` once it has upper-cased an answer.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"

namespace kartei {

inline constexpr int kPromptRow = 25;

// The characters of a typed value (a record's field, the text FIN looks
// for, the value a report selects on): the blank to "z", and the letters of
// the western European languages in code page 437 (128 to 154, 160 to 165,
// and 225 for the sharp s), which a UTF-8 terminal types as their Unicode
// characters.
inline constexpr std::string_view kValueCharacters = " z\x80\x9a\xa0\xa5\xe1\xe1";

// Edits one answer at the cursor under the rule in force: underscores show
// the field, allowed characters are taken, Backspace and Left arrow remove
// the last one, Enter ends an answer that the rule lets end (at least the
// minimum, and the rule's refusals kept); every other key beeps. Unused
// underscores are blanked; the cursor stays after them.
std::string editLine(Console& console);

// True when editLine could give `answer` under `rule`: its length between
// the minimum and the maximum, every character in an allowed pair, and the
// rule's refusals of the first place, of a trailing blank and of an answer
// that is no number kept.
bool ruleAccepts(const InputRule& rule, std::string_view answer);

// Blanks row 25 except its last column; cursor to row 25, column 1.
void clearPromptLine(Console& console);

// Asks on the prompt line: the question in colour 15, the field right after
// it, the answer upper-cased if the rule says so, the prompt line cleared.
std::string askQuestion(Console& console, std::string_view question);
// The question followed by " Press (ENTER):".
std::string askPressEnter(Console& console, std::string_view question);
// "Y" or "N".
std::string askYesNo(Console& console, std::string_view question);
// Only Enter continues; gives the empty text.
std::string waitForEnter(Console& console, std::string_view message);
// 0 to 12 characters from space to "z"; `upperCase` as it stands.
std::string askShortText(Console& console, std::string_view question);
// 1 to 8 letters or digits, in the case typed.
std::string askFileName(Console& console, std::string_view question);

// How many characters an answer has: from `minimum` (0 lets Enter alone
// answer) to `maximum`, at most 99.
struct AnswerLength {
  int minimum = 0;
  int maximum = 0;
};
constexpr AnswerLength upTo(int maximum) { return {0, maximum}; }
constexpr AnswerLength exactly(int length) { return {length, length}; }
constexpr AnswerLength between(int minimum, int maximum) { return {minimum, maximum}; }

// Whether askQuestion upper-cases the answer.
enum class Case { asTyped, upper };

// Puts a new rule in force: the allowed pairs, the answer's length and its
// case, with none of the one-question refusals.
void setInputRule(Console& console, std::string_view allowedPairs, AnswerLength length,
                  Case letters = Case::asTyped);

}  // namespace kartei
