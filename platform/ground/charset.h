// A character set that the C library knows, by the name a locale gives it
// (nl_langinfo(CODESET): "UTF-8", "ISO-8859-1", "ISO-8859-15", "KOI8-R",
// ...): the terminal's bytes are decoded in it into Unicode characters, and
// characters encoded in it for the terminal, both through iconv. A set the
// C library does not know is taken as ASCII alone.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ground/text_converter.h"

namespace kartei {

class Charset {
 public:
  explicit Charset(const std::string& name);
  ~Charset();
  Charset(const Charset&) = delete;
  Charset& operator=(const Charset&) = delete;

  // What the bytes at the start of a text are.
  struct Decoded {
    enum class Kind {
      Character,   // `point`, written in `length` bytes
      Incomplete,  // the start of a character whose other bytes are still to come
      Invalid,     // a first byte that begins no character of the set
    };
    Kind kind;
    char32_t point = 0;
    std::size_t length = 0;
  };

  // The character at the start of `bytes`, which are not empty.
  Decoded decode(std::string_view bytes);

  // The bytes of `point` in the set; empty when the set has no such character.
  std::string encode(char32_t point);

 private:
  std::unique_ptr<TextConverter> toUnicode_;
  std::unique_ptr<TextConverter> fromUnicode_;
};

}  // namespace kartei
