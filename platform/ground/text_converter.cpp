/*
 * Converts text between character sets through one iconv descriptor that lives as long as the
 * object. Both convert() and convertAll() first reset the descriptor's shift state and then step
 * through goOn(), which moves the caller's views over what was done. isOpen() must be true before
 * either is called.
 */
#include "platform/ground/text_converter.h"

#include <iconv.h>

#include <cerrno>
#include <new>

namespace kartei {
namespace {

const iconv_t kNotOpen = reinterpret_cast<iconv_t>(-1);

}  // namespace

TextConverter::TextConverter(const std::string& to, const std::string& from)
    : descriptor_(iconv_open(to.c_str(), from.c_str())) {}

TextConverter::~TextConverter() {
  if (isOpen()) iconv_close(static_cast<iconv_t>(descriptor_));
}

bool TextConverter::isOpen() const { return static_cast<iconv_t>(descriptor_) != kNotOpen; }

int TextConverter::convert(std::string_view& in, char*& out, std::size_t& outLeft) {
  // With null buffers iconv only returns to its initial state, so nothing of an earlier,
  // broken-off text affects this one.
  iconv(static_cast<iconv_t>(descriptor_), nullptr, nullptr, nullptr, nullptr);
  return goOn(in, out, outLeft);
}

std::optional<std::string> TextConverter::convertAll(std::string_view in) {
  iconv(static_cast<iconv_t>(descriptor_), nullptr, nullptr, nullptr, nullptr);
  std::string converted;
  char buffer[1024];
  do {
    char* out = buffer;
    std::size_t outLeft = sizeof buffer;
    const int error = goOn(in, out, outLeft);
    // Appended before the error is looked at, since a full buffer still holds converted bytes.
    converted.append(buffer, static_cast<std::size_t>(out - buffer));
    if (error == ENOMEM) throw std::bad_alloc();
    // A full buffer (E2BIG) is emptied and the conversion goes on.
    if (error != 0 && error != E2BIG) return std::nullopt;
  } while (!in.empty());
  return converted;
}

int TextConverter::goOn(std::string_view& in, char*& out, std::size_t& outLeft) {
  char* input = const_cast<char*>(in.data());  // iconv takes char** but reads only
  std::size_t inLeft = in.size();
  const std::size_t result =
      iconv(static_cast<iconv_t>(descriptor_), &input, &inLeft, &out, &outLeft);
  const int error = result == static_cast<std::size_t>(-1) ? errno : 0;
  // iconv counts inLeft down: of 10 bytes with 3 left, 7 are removed from the front, also when it
  // stopped on an error.
  in.remove_prefix(in.size() - inLeft);
  return error;
}

}  // namespace kartei
