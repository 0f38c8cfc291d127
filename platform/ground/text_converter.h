// A conversion of text from one character set to another through the C
// library's iconv, by the names iconv knows ("UTF-8", "ISO-8859-1",
// "WINDOWS-1252", "CP437", ...). The descriptor is owned: it is closed with
// the converter.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kartei {

class TextConverter {
 public:
  // The conversion from the set `from` to the set `to`; isOpen() is false
  // when the C library knows no such conversion.
  TextConverter(const std::string& to, const std::string& from);
  ~TextConverter();
  TextConverter(const TextConverter&) = delete;
  TextConverter& operator=(const TextConverter&) = delete;

  bool isOpen() const;

  // Converts what of `in` fits into the `outLeft` bytes at `out`, from the
  // initial state; `in`, `out` and `outLeft` move on over what was
  // converted. The errno value that stopped it, 0 when all of `in` went.
  int convert(std::string_view& in, char*& out, std::size_t& outLeft);

  // All of `in` converted; nothing when it is no text of the set `from`
  // (std::bad_alloc when the library runs out of memory).
  std::optional<std::string> convertAll(std::string_view in);

 private:
  // convert() without going back to the initial state first.
  int goOn(std::string_view& in, char*& out, std::size_t& outLeft);

  void* descriptor_;  // an iconv_t
};

}  // namespace kartei
