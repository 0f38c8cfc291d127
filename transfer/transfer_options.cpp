/*
 * Turns the option values of a mode call into typed settings, and turns a call back into words for
 * a command line. The readers share one convention: an empty string means success, anything else
 * is the message for the refusal. They check form only, so a length of 0 or an unknown field name
 * passes here.
 */
#include "transfer/transfer_options.h"

#include <algorithm>
#include <cctype>

namespace kartei {
namespace {

// --separator CHAR: a tab is given as itself or as "\t" (a backslash and t).
std::optional<char> parseSeparator(const std::string& value) {
  // Tested before the size check, since the typed form of a tab is two characters long.
  if (value == "\\t" || value == "\t") return '\t';
  if (value.size() != 1) return std::nullopt;
  const auto c = static_cast<unsigned char>(value[0]);
  if (c < 0x20 && c != '\t') return std::nullopt;
  // The range test also refuses a lone byte above ASCII; a UTF-8 character of several bytes has
  // already failed the size check.
  if (c >= 0x7F || std::isalnum(c) || c == ' ' || c == '"') return std::nullopt;
  return value[0];
}

// "FIELD=N" of --length and --add: the text before the last "=" and the
// number after it (whether it names a field of a length that fits is for
// the layout to say).
std::optional<FieldLength> parseFieldLength(const std::string& value) {
  // The last "=" splits, so a field name may hold one itself: "A=B=12" gives the field "A=B" and
  // the length 12.
  const std::size_t equals = value.rfind('=');
  if (equals == std::string::npos || equals == 0) return std::nullopt;
  const std::string number = value.substr(equals + 1);
  // Digits alone, and three at most, keep std::stoi from throwing: no sign, blank or overflow
  // reaches it.
  if (number.empty() || number.size() > 3 ||
      number.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return FieldLength{value.substr(0, equals), std::stoi(number)};
}

}  // namespace

std::string readFieldLengths(const ModeCall& call, std::string_view option,
                             std::vector<FieldLength>& lengths) {
  for (const std::string& value : call.values(option)) {
    const std::optional<FieldLength> length = parseFieldLength(value);
    if (!length) return std::string(option) + " wants FIELD=N, a field name and a length";
    // Lengths read before a faulty value stay in the vector, so the result counts only when the
    // returned string is empty.
    lengths.push_back(*length);
  }
  return {};
}

std::string readSeparator(const ModeCall& call, std::optional<char>& separator) {
  const std::optional<std::string> value = call.value("--separator");
  if (!value) return {};
  separator = parseSeparator(*value);
  if (separator) return {};
  return "--separator wants one character such as ';', or '\\t' for a tab";
}

std::string readDecimal(const ModeCall& call, ValueForm& form) {
  const std::optional<std::string> value = call.value("--decimal");
  if (!value) return {};
  if (*value != "," && *value != ".")
    return "--decimal wants ',' (a comma as the decimal sign) or '.', the default";
  form.decimalSign = (*value)[0];
  return {};
}

std::string readFile(const ModeCall& call, std::string_view option, std::string& file) {
  const std::optional<std::string> value = call.value(option);
  // An empty value is refused so that an empty `file` afterwards can only mean that the option was
  // not given.
  if (value && value->empty()) return std::string(option) + " needs a value";
  file = value.value_or("");
  return {};
}

std::vector<std::string> commandWords(const ModeCall& call, std::string_view mode,
                                      std::initializer_list<std::string_view> leftOut) {
  std::vector<std::string> words = {call.program};
  // The index is the drive's letter counted from A: an entry at 2 becomes "--drive" and "C=" with
  // its path.
  for (std::size_t drive = 0; drive < call.options.drives.size(); ++drive)
    if (call.options.drives[drive])
      words.insert(words.end(), {"--drive", std::string(1, static_cast<char>('A' + drive)) + "=" +
                                                call.options.drives[drive]->string()});
  words.insert(words.end(), {std::string(mode), call.database});
  for (const GivenOption& given : call.given) {
    // Skips the name and its value together, at every occurrence of the option.
    if (std::find(leftOut.begin(), leftOut.end(), given.name) != leftOut.end()) continue;
    words.push_back(given.name);
    // An option without a value (--define) is given as one with an empty
    // value; an empty value of any other is refused before a line is written.
    if (!given.value.empty()) words.push_back(given.value);
  }
  return words;
}

std::string shellWord(std::string_view word) {
  constexpr std::string_view kPlain =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_#%+,./:=@-";
  // "#" is plain except at the start, where a shell would begin a comment; an empty word needs
  // quotes to remain a word.
  const bool plain =
      !word.empty() && word[0] != '#' && word.find_first_not_of(kPlain) == std::string_view::npos;
  if (plain) return std::string(word);
  std::string quoted = "'";
  // Nothing can be escaped within single quotes, so a quote closes them, adds an escaped one and
  // reopens: it's becomes 'it'\''s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

void writeRefusals(MessageWriter& err, const std::vector<std::string>& shown, std::size_t total) {
  constexpr std::size_t kRefusalsShown = 20;
  for (std::size_t i = 0; i < shown.size() && i < kRefusalsShown; ++i)
    err << "kartei: " << shown[i] << "\n";
  // Counts from `total`, not from `shown`, so a caller may keep just the first 20 texts: a total
  // of 25 ends with "and 5 more".
  if (total > kRefusalsShown) err << "kartei: and " << total - kRefusalsShown << " more\n";
}

}  // namespace kartei
