/*
 * Asks questions on the prompt row and reads the answers key by key under the console's input
 * rule. The ask functions set that rule, or rely on the one in force, and go through askQuestion,
 * which clears the row, shows the question and calls editLine. The rule is shared state that
 * outlives a question: the allowed characters and the maximum stay for the next one, while the
 * minimum and the special refusals are used up by editLine and the upper-casing by askQuestion.
 */
#include "console/line_editor.h"

#include <vector>

#include "console/numbers.h"

namespace kartei {
namespace {

constexpr std::uint8_t kUnderscore = '_';

// `place` is the position the key would take, counted from 0.
bool isAllowed(const InputRule& rule, std::size_t place, Key key) {
  if (key.extended) return false;
  if (place == 0 && rule.refusedFirst.find(static_cast<char>(key.code)) != std::string::npos)
    return false;
  // The pairs hold unsigned character codes: 128 to 255 lie above "z".
  const std::string& pairs = rule.allowedPairs;
  // Both ends of a pair count, and an odd last character is ignored. With "az", "m" (109) lies
  // between 97 and 122 and is accepted.
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
    auto low = static_cast<std::uint8_t>(pairs[i]);
    auto high = static_cast<std::uint8_t>(pairs[i + 1]);
    if (low <= key.code && key.code <= high) return true;
  }
  return false;
}

// The screen places of an answer's characters. A field that runs past the
// last column goes on by the screen rules (and may scroll); the places
// written are noted as they go and follow the rows that scroll, so no
// character of the answer is lost.
class FieldPlaces {
 public:
  FieldPlaces(Screen& screen, int maximum) : screen_(screen) {
    struct Noted {
      int row, column;
      unsigned long scrolls;
    };
    std::vector<Noted> noted;
    for (int i = 0; i <= maximum; ++i) {
      // Noted before the underscore is written, as writing it may move or scroll the screen. One
      // place more than the maximum is kept, for the cursor after a full field.
      noted.push_back({screen.row(), screen.column(), screen.scrollCount()});
      if (i < maximum) screen.putChar(kUnderscore);
    }
    for (const Noted& place : noted) {
      auto moved = static_cast<int>(screen.scrollCount() - place.scrolls);
      // A place noted on row 24 before one scroll is now on row 23; row 25 does not scroll. Rows
      // pushed off the top are held at row 1.
      int row = place.row <= 24 ? place.row - moved : place.row;
      places_.push_back({row < 1 ? 1 : row, place.column});
    }
  }

  // Puts `code` at place i (from 0) and the cursor on the place after it.
  void put(std::size_t i, std::uint8_t code) {
    screen_.poke(places_[i].row, places_[i].column, code);
    moveTo(i + 1);
  }
  void moveTo(std::size_t i) { screen_.moveTo(places_[i].row, places_[i].column); }

 private:
  struct Place {
    int row, column;
  };
  Screen& screen_;
  std::vector<Place> places_;  // one per character, and the place after the field
};

// True when Enter may end `answer` under the rule of this question, whose
// minimum length is `minimum`.
bool endsAnswer(const InputRule& rule, int minimum, std::string_view answer) {
  // The minimum is passed separately because editLine has already taken it out of the rule. An
  // empty answer has no trailing blank to refuse.
  return static_cast<int>(answer.size()) >= minimum &&
         !(rule.refuseTrailingBlank && answer.ends_with(' ')) &&
         !(rule.refuseNonNumber && !readFieldNumber(answer));
}

}  // namespace

void setInputRule(Console& console, std::string_view allowedPairs, AnswerLength length,
                  Case letters) {
  // Replaces the whole rule, so special refusals must be set after this call. A minimum of 1 and a
  // maximum of 8 pack to 108; the maximum must stay below 100 or it would run into the minimum.
  console.inputRule = InputRule{std::string(allowedPairs),
                                length.minimum * 100 + length.maximum,
                                letters == Case::upper,
                                {},
                                false,
                                false};
}

// Puts a finished text to the tests editLine makes key by key, without changing the rule or
// upper-casing the text.
bool ruleAccepts(const InputRule& rule, std::string_view answer) {
  if (static_cast<int>(answer.size()) > rule.lengthCode % 100) return false;
  if (!endsAnswer(rule, rule.lengthCode / 100, answer)) return false;
  for (std::size_t i = 0; i < answer.size(); ++i)
    if (!isAllowed(rule, i, Key::character(static_cast<std::uint8_t>(answer[i])))) return false;
  return true;
}

std::string editLine(Console& console) {
  InputRule& rule = console.inputRule;
  const int minimum = rule.lengthCode / 100;
  const int maximum = rule.lengthCode % 100;
  // 108 becomes 8: a later question that sets no length has no minimum.
  rule.lengthCode = maximum;
  // Copied before the refusals are cleared, so they still hold for this answer.
  const InputRule thisQuestion = rule;
  rule.refusedFirst.clear();
  rule.refuseTrailingBlank = false;
  rule.refuseNonNumber = false;

  std::string answer;
  FieldPlaces places(console.screen, maximum);
  places.moveTo(0);
  for (;;) {
    Key key = console.readKey();
    // In a full field even an allowed key falls through to the beep.
    if (static_cast<int>(answer.size()) < maximum && isAllowed(thisQuestion, answer.size(), key)) {
      places.put(answer.size(), key.code);
      answer += static_cast<char>(key.code);
      continue;
    }
    if (key == Key::scan(kScanLeft)) key = Key::character(kBackspace);
    if (key == Key::character(kBackspace) && !answer.empty()) {
      answer.pop_back();
      // put leaves the cursor after the underscore, so it is moved back to the place just emptied.
      places.put(answer.size(), kUnderscore);
      places.moveTo(answer.size());
      continue;
    }
    // Backspace on an empty answer also ends up here and beeps.
    if (key != Key::character(kEnter) || !endsAnswer(thisQuestion, minimum, answer)) {
      console.screen.beep();
      continue;
    }
    // Wipes the unused underscores from the screen only: "ABC" in a field of 8 blanks places 3 to
    // 7 and is returned as three characters.
    for (std::size_t i = answer.size(); i < static_cast<std::size_t>(maximum); ++i)
      places.put(i, ' ');
    places.moveTo(static_cast<std::size_t>(maximum));
    return answer;
  }
}

void clearPromptLine(Console& console) {
  console.screen.moveTo(kPromptRow, 1);
  // Stops one short of the width: on 80 columns, 1 to 79 are blanked.
  for (int c = 1; c < console.screenWidth; ++c) console.screen.poke(kPromptRow, c, ' ');
  console.screen.moveTo(kPromptRow, 1);
}

std::string askQuestion(Console& console, std::string_view question) {
  clearPromptLine(console);
  console.screen.moveTo(kPromptRow, 1);
  console.screen.setColour(kBrightColour);
  console.screen.putText(question);
  console.screen.setColour(kNormalColour);
  std::string answer = editLine(console);
  if (console.inputRule.upperCase) {
    // Shifts every code above 96, "a" (97) to "A" (65), so the allowed pairs should hold nothing
    // but letters up there.
    for (char& c : answer)
      if (static_cast<std::uint8_t>(c) > 96) c = static_cast<char>(c - 32);
    console.inputRule.upperCase = false;
  }
  clearPromptLine(console);
  return answer;
}

std::string askPressEnter(Console& console, std::string_view question) {
  return askQuestion(console, std::string(question) + " Press (ENTER):");
}

std::string askYesNo(Console& console, std::string_view question) {
  // Each pair is a range of a single character, so only Y and N in either case pass, and the
  // caller need only compare with upper case.
  setInputRule(console, "YYyyNNnn", exactly(1), Case::upper);
  return askQuestion(console, question);
}

std::string waitForEnter(Console& console, std::string_view message) {
  // The pair runs from "B" down to "A", a range no key can fall in, so nothing can be typed and
  // Enter alone ends the wait.
  setInputRule(console, "BA", upTo(1));
  return askPressEnter(console, message);
}

std::string askShortText(Console& console, std::string_view question) {
  console.inputRule.allowedPairs = " z";
  // No minimum and at most 12 characters. The other parts of the rule stay as the caller left
  // them.
  console.inputRule.lengthCode = 12;
  return askQuestion(console, question);
}

std::string askFileName(Console& console, std::string_view question) {
  // Letters and digits only, so neither a drive, a dot nor a path can be typed.
  setInputRule(console, "azAZ09", between(1, 8));
  return askQuestion(console, question);
}

}  // namespace kartei
