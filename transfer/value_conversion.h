// The conversions of an import's values, from the bytes of a CSV file to
// the bytes stored, as --encoding, --join-lines and --decimal ask:
//   1. the file's encoding turned into UTF-8 through iconv (UTF-8 itself
//      only checked);
//   2. a value's lines joined with a blank, or the value refused, since a
//      field holds one line;
//   3. the UTF-8 text as code page 437 codes;
//   4. in a number field, a decimal comma made the point that the system's
//      numbers have, and the value checked as a number.
// An export writes a number field's decimal point as --decimal asks.
// Each step that cannot go on says why, in words that name the option that
// would answer it. Plain ASCII, the most of what is imported, is the same
// in every encoding and goes through as it is.
#pragma once

#include <bitset>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "console/console.h"
#include "platform/ground/text_converter.h"
#include "transfer/transfer_options.h"

namespace kartei {

// The encodings a refusal of a file that is not UTF-8 suggests, by the
// names --encoding takes.
inline constexpr std::string_view kSuggestedEncodings[] = {"windows-1252", "latin-1", "cp437"};

// Whether --encoding takes `name`: UTF-8, or a name that iconv knows of an
// encoding that has the ASCII characters as ASCII has them
// ("windows-1252", "latin-1", "cp437", "ISO-8859-15", ...; not UTF-16).
bool knowsEncoding(std::string_view name);

class ValueReader {
 public:
  // The encoding of `form` must be one that knowsEncoding takes
  // (std::invalid_argument otherwise).
  explicit ValueReader(const ValueForm& form);
  ~ValueReader();
  ValueReader(const ValueReader&) = delete;
  ValueReader& operator=(const ValueReader&) = delete;

  // The UTF-8 text of a value's bytes in `utf8` (steps 1 and 2): why there
  // is none, or empty when there is.
  std::string textOf(std::string_view bytes, std::string& utf8);
  // The stored bytes of a value's bytes in `stored` (steps 1 to 3): why
  // there are none, or empty when there are.
  std::string storedOf(std::string_view bytes, std::string& stored);
  // Step 4 on a number field's stored value, which `rule` (the field's)
  // checks: the value with a point for its decimal sign, or why it is no
  // number (the value quoted); empty when it is one.
  std::string numberFault(std::string& stored, const InputRule& rule) const;

  // How many values were not text of the file's encoding.
  std::size_t undecodedCount() const { return undecodedCount_; }
  // Which other encodings would read the bytes of those values as text,
  // and how the first of them reads then: "; --encoding windows-1252 or
  // latin-1 reads it as \"Müller\", --encoding cp437 as \"Mⁿller\"", or
  // nothing when none would.
  std::string encodingHint() const;

 private:
  std::string decode(std::string_view bytes, std::string& utf8);

  ValueForm form_;
  std::unique_ptr<TextConverter> decoder_;  // none for UTF-8
  std::size_t undecodedCount_ = 0;
  std::string firstUndecoded_;           // the bytes of the first such value
  std::bitset<128> undecodedHighBytes_;  // the bytes 128 to 255 they hold
};

// A number field's value as a file of `decimalSign` writes it, its point
// that sign: the value itself, or `buffer` holding it changed.
std::string_view writtenNumber(std::string_view value, char decimalSign, std::string& buffer);

// Bytes as a refusal quotes them: printable ASCII as it is, every other
// byte as \xHH; at most `most` bytes of them, then "...".
std::string quotedBytes(std::string_view bytes, std::size_t most = 40);

}  // namespace kartei
