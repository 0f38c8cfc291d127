#include "platform/ground/collation.h"

#include <langinfo.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/ground/charset.h"
#include "platform/ground/cp437.h"

namespace kartei {
namespace {

// C, POSIX and their forms with a character set ("C.UTF-8") order by
// character codes, which no user of a language expects, and which for
// stored codes differs from the byte order that these locales have always
// had.
bool ordersNoLanguage(const std::string& name) {
  return name == "C" || name == "POSIX" || name.starts_with("C.") || name.starts_with("POSIX.");
}

// Each code's glyph in the character set `codeset`; "?" where it has none.
std::array<std::string, 256> charactersIn(const std::string& codeset) {
  Charset charset(codeset);
  std::array<std::string, 256> characters;
  for (std::size_t code = 0; code < characters.size(); ++code) {
    const std::string character = charset.encode(cp437Glyph(static_cast<std::uint8_t>(code)));
    characters[code] = character.empty() ? "?" : character;
  }
  return characters;
}

}  // namespace

Collation::Collation(const std::string& name) {
  if (ordersNoLanguage(name)) return;
  locale_ = newlocale(LC_COLLATE_MASK | LC_CTYPE_MASK, name.c_str(), locale_t{});
  if (locale_ != nullptr) characters_ = charactersIn(nl_langinfo_l(CODESET, locale_));
}

Collation Collation::ofEnvironment() {
  for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"})
    if (const char* value = std::getenv(variable); value != nullptr && *value != '\0')
      return Collation(value);
  return Collation();
}

Collation::~Collation() { release(); }

Collation::Collation(Collation&& other) noexcept
    : locale_(std::exchange(other.locale_, nullptr)), characters_(std::move(other.characters_)) {}

Collation& Collation::operator=(Collation&& other) noexcept {
  if (this != &other) {
    release();
    locale_ = std::exchange(other.locale_, nullptr);
    characters_ = std::move(other.characters_);
  }
  return *this;
}

void Collation::release() {
  if (locale_ != nullptr) freelocale(locale_);
  locale_ = nullptr;
}

void Collation::appendKey(std::string& key, std::string_view stored) const {
  if (isByteOrder()) {
    key += stored;
    return;
  }
  std::string text;
  for (char code : stored.substr(0, stored.find_last_not_of(' ') + 1))
    text += characters_[static_cast<std::uint8_t>(code)];
  // The glyph of code 0 is a blank: the text holds no null character.
  const std::size_t start = key.size();
  const std::size_t length = strxfrm_l(nullptr, text.c_str(), 0, locale_);
  key.resize(start + length + 1);
  strxfrm_l(key.data() + start, text.c_str(), length + 1, locale_);
  // The transformed text holds no null byte: one after it puts a text before
  // the longer ones that begin with it, and the bytes that follow order the
  // texts that the collation holds equal.
  key[start + length] = '\0';
  key += stored;
}

}  // namespace kartei
