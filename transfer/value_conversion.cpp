#include "transfer/value_conversion.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <vector>

#include "console/line_editor.h"
#include "platform/ground/ascii.h"
#include "platform/ground/text_converter.h"
#include "transfer/text_codes.h"

namespace kartei {
namespace {

bool isUtf8Name(std::string_view name) {
  const std::string upper = asciiUpper(name);
  return upper.empty() || upper == "UTF-8" || upper == "UTF8";
}

// The name iconv knows an encoding by: "latin-1", which users write, is
// "ISO-8859-1" to it; every other name is its own.
std::string iconvName(std::string_view name) {
  return asciiUpper(name) == "LATIN-1" ? std::string("ISO-8859-1") : std::string(name);
}

// The conversion of text in the encoding `name` into UTF-8.
std::unique_ptr<TextConverter> decoderOf(std::string_view name) {
  return std::make_unique<TextConverter>("UTF-8", iconvName(name));
}

// The UTF-8 of `bytes` read in the encoding `name`, if they are its text.
std::optional<std::string> readingIn(std::string_view name, std::string_view bytes) {
  const std::unique_ptr<TextConverter> decoder = decoderOf(name);
  if (!decoder->isOpen()) return std::nullopt;
  return decoder->convertAll(bytes);
}

// Whether UTF-8 text holds a control character: U+0000 to U+001F, U+007F,
// or U+0080 to U+009F (C2 80 to C2 9F), which Latin-1 gives for the bytes
// 128 to 159 and no file of words holds.
bool holdsControl(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x20 || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) < 0xA0)
      return true;
  }
  return false;
}

// Whether the encoding `name` reads every one of `bytes` as a character of words.
bool readsAsText(std::string_view name, std::string_view bytes) {
  const std::optional<std::string> reading = readingIn(name, bytes);
  return reading && !holdsControl(*reading);
}

bool holdsLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

// Each line break (CR LF, LF or CR) of `text` as one blank.
std::string joinedLines(std::string_view text) {
  std::string joined;
  joined.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    joined += c == '\r' || c == '\n' ? ' ' : c;
  }
  return joined;
}

std::string quotedStored(std::string_view stored) { return "\"" + utf8OfStored(stored) + "\""; }

}  // namespace

bool knowsEncoding(std::string_view name) {
  if (isUtf8Name(name)) return true;
  // The separators, quotes and line ends are read as bytes before the
  // values are decoded: they must be the ASCII bytes they are in UTF-8.
  std::string ascii = "\t\n\r";
  for (char c = ' '; c < '\x7F'; ++c) ascii += c;
  return readingIn(name, ascii) == ascii;
}

ValueReader::ValueReader(const ValueForm& form) : form_(form) {
  if (isUtf8Name(form_.encoding)) return;
  decoder_ = decoderOf(form_.encoding);
  if (!decoder_->isOpen()) throw std::invalid_argument("no encoding " + form_.encoding);
}

ValueReader::~ValueReader() = default;

std::string ValueReader::decode(std::string_view bytes, std::string& utf8) {
  std::optional<std::string> read;
  if (decoder_ == nullptr) {
    utf8.assign(bytes);
    if (isUtf8Text(bytes)) return {};
  } else if ((read = decoder_->convertAll(bytes))) {
    utf8 = std::move(*read);
    return {};
  }
  if (undecodedCount_++ == 0) firstUndecoded_.assign(bytes);
  for (char byte : bytes)
    if (static_cast<unsigned char>(byte) >= 0x80)
      undecodedHighBytes_.set(static_cast<unsigned char>(byte) - 0x80u);
  const std::string encoding = decoder_ == nullptr ? "UTF-8" : form_.encoding;
  return "not " + encoding + " text: \"" + quotedBytes(bytes) + "\"";
}

std::string ValueReader::textOf(std::string_view bytes, std::string& utf8) {
  if (std::string fault = decode(bytes, utf8); !fault.empty()) return fault;
  if (!holdsLineBreak(utf8)) return {};
  if (!form_.joinLines)
    return "the value holds a line break, but a field holds one line (--join-lines joins its "
           "lines with a blank)";
  utf8 = joinedLines(utf8);
  return {};
}

std::string ValueReader::storedOf(std::string_view bytes, std::string& stored) {
  // Plain ASCII, by far the most of what is imported, is stored as it is.
  if (isPlainAscii(bytes)) {
    stored.assign(bytes);
    return {};
  }
  // UTF-8 that code page 437 holds, the most of the rest, in one pass.
  if (decoder_ == nullptr) {
    StoredText text = storedOfUtf8(bytes);
    stored = std::move(text.bytes);
    if (text.fault.empty()) return {};
  }
  std::string utf8;
  if (std::string fault = textOf(bytes, utf8); !fault.empty()) return fault;
  StoredText text = storedOfUtf8(utf8);
  stored = std::move(text.bytes);
  return std::move(text.fault);
}

std::string ValueReader::numberFault(std::string& stored, const InputRule& rule) const {
  if (form_.decimalSign == ',') {
    if (stored.find('.') != std::string::npos)
      return "not a number: " + quotedStored(stored) +
             " holds a point, which is no decimal sign with --decimal ,";
    std::replace(stored.begin(), stored.end(), ',', '.');
    if (ruleAccepts(rule, stored)) return {};
    std::string given = stored;  // as the file has it
    std::replace(given.begin(), given.end(), '.', ',');
    return "not a number: " + quotedStored(given) + " (digits, \"-\", \",\", \"+\" and blanks)";
  }
  if (ruleAccepts(rule, stored)) return {};
  std::string withPoint = stored;
  std::replace(withPoint.begin(), withPoint.end(), ',', '.');
  if (stored.find('.') == std::string::npos && ruleAccepts(rule, withPoint))
    return "not a number: " + quotedStored(stored) +
           " holds a comma, which --decimal , reads as the decimal sign";
  return "not a number: " + quotedStored(stored) + " (digits, \"-\", \".\", \"+\" and blanks)";
}

std::string ValueReader::encodingHint() const {
  if (undecodedCount_ == 0) return {};
  std::string highBytes;
  for (std::size_t b = 0; b < undecodedHighBytes_.size(); ++b)
    if (undecodedHighBytes_.test(b)) highBytes += static_cast<char>(0x80 + b);
  // Encodings that read the same are named together.
  std::vector<std::pair<std::string, std::string>> readings;  // names, reading
  for (std::string_view name : kSuggestedEncodings) {
    if (asciiUpper(name) == asciiUpper(form_.encoding) || !readsAsText(name, highBytes)) continue;
    const std::string reading = readingIn(name, firstUndecoded_).value_or("");
    auto same = std::find_if(readings.begin(), readings.end(),
                             [&reading](const auto& other) { return other.second == reading; });
    if (same != readings.end())
      same->first += " or " + std::string(name);
    else
      readings.emplace_back("--encoding " + std::string(name), reading);
  }
  std::string hint;
  for (std::size_t i = 0; i < readings.size(); ++i)
    hint += (i == 0 ? "; " : ", ") + readings[i].first + (i == 0 ? " reads it as \"" : " as \"") +
            readings[i].second + "\"";
  return hint;
}

std::string_view writtenNumber(std::string_view value, char decimalSign, std::string& buffer) {
  if (decimalSign == '.' || value.find('.') == std::string_view::npos) return value;
  buffer.assign(value);
  std::replace(buffer.begin(), buffer.end(), '.', decimalSign);
  return buffer;
}

std::string quotedBytes(std::string_view bytes, std::size_t most) {
  std::string quoted;
  for (std::size_t i = 0; i < bytes.size() && i < most; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      quoted += static_cast<char>(byte);
      continue;
    }
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    quoted += escaped;
  }
  return bytes.size() > most ? quoted + "..." : quoted;
}

}  // namespace kartei
