// The order in which the user's language sorts texts: the collation of a
// locale, through the C library (strxfrm), or the order of the bytes. The
// sort program orders text fields by it.
#pragma once

#include <locale.h>

#include <array>
#include <string>
#include <string_view>

namespace kartei {

class Collation {
 public:
  // Byte order, the order of the C and POSIX locales.
  Collation() = default;
  // The collation of the locale `name` ("de_DE.UTF-8"): byte order for C
  // and POSIX (C.UTF-8 and the like included, whose collation knows no
  // language either) and for a locale that the system does not have.
  explicit Collation(const std::string& name);
  // The collation of the user's locale: the first of LC_ALL, LC_COLLATE
  // and LANG that is set, as the C library reads them.
  static Collation ofEnvironment();
  ~Collation();
  Collation(Collation&& other) noexcept;
  Collation& operator=(Collation&& other) noexcept;

  bool isByteOrder() const { return locale_ == nullptr; }

  // Appends the sort key of the stored text `stored` (code page 437 codes)
  // to `key`. Keys compared byte by byte as unsigned char are in the order
  // of the collation, each code taken as the character of its glyph in the
  // locale's character set and trailing blanks counting for nothing; texts
  // that it holds equal come in the order of their bytes. In byte order the
  // key is the text itself, blanks and all.
  void appendKey(std::string& key, std::string_view stored) const;

 private:
  void release();

  locale_t locale_ = nullptr;  // none for byte order
  // Each code's glyph in the locale's character set ("?" where it has none).
  std::array<std::string, 256> characters_;
};

}  // namespace kartei
