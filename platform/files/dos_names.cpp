#include "platform/files/dos_names.h"

#include <algorithm>

#include "platform/ground/ascii.h"

namespace kartei {

namespace {

bool isNameCharacter(char c) {
  constexpr std::string_view kPunctuation = "!#$%&'()-@^_`{}~";
  return isAsciiLetterOrDigit(c) || kPunctuation.find(c) != std::string_view::npos;
}

bool isPatternCharacter(char c) { return isNameCharacter(c) || c == '*' || c == '?'; }

constexpr std::size_t kNameLength = 8;
constexpr std::size_t kExtensionLength = 3;

// "NAME.EXT" as its two parts; the extension is empty when there is no point.
struct NameParts {
  std::string_view name;
  std::string_view extension;
  bool hasPoint = false;
};

NameParts splitName(std::string_view fileName) {
  const std::size_t point = fileName.find('.');
  if (point == std::string_view::npos) return {fileName, {}, false};
  return {fileName.substr(0, point), fileName.substr(point + 1), true};
}

// 1 to 8 characters, optionally a point and 1 to 3 more, each character one
// that `allowed` accepts (a second point never is).
bool hasDosShape(std::string_view fileName, bool (*allowed)(char)) {
  const NameParts parts = splitName(fileName);
  const bool nameFits = !parts.name.empty() && parts.name.size() <= kNameLength;
  const bool extensionFits =
      !parts.hasPoint || (!parts.extension.empty() && parts.extension.size() <= kExtensionLength);
  return nameFits && extensionFits && std::all_of(parts.name.begin(), parts.name.end(), allowed) &&
         std::all_of(parts.extension.begin(), parts.extension.end(), allowed);
}

// One part of a pattern against the same part of a name over the part's
// full width.
bool partMatches(std::string_view pattern, std::string_view part, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    const char p = i < pattern.size() ? pattern[i] : ' ';
    if (p == '*') return true;
    const char c = i < part.size() ? part[i] : ' ';
    if (p != '?' && p != c) return false;
  }
  return true;
}

}  // namespace

bool isDosName(std::string_view name) { return hasDosShape(name, isNameCharacter); }

bool isDosPattern(std::string_view pattern) { return hasDosShape(pattern, isPatternCharacter); }

bool matchesPattern(std::string_view pattern, std::string_view fileName) {
  const NameParts p = splitName(pattern);
  const NameParts f = splitName(fileName);
  return partMatches(p.name, f.name, kNameLength) &&
         partMatches(p.extension, f.extension, kExtensionLength);
}

}  // namespace kartei
