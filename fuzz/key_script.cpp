// The key notation of headless mode over any bytes: every token is made of
// bytes of the script, a token given back comes again, and at the end no
// byte is left unused.
#include "platform/terminal/key_script.h"
#include "fuzz/fuzz_target.h"

using namespace kartei;

namespace {

bool sameToken(const KeyToken& a, const KeyToken& b) {
  if (a.index() != b.index()) return false;
  if (const auto* key = std::get_if<Key>(&a)) return *key == std::get<Key>(b);
  if (const auto* mark = std::get_if<PollMark>(&a))
    return mark->looks == std::get<PollMark>(b).looks;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  StringByteSource source{std::string(fuzzing::inputBytes(data, size))};
  KeyScript script(source);
  std::size_t tokens = 0;
  std::size_t bytesUsed = 0;
  while (std::optional<KeyToken> token = script.next()) {
    fuzzing::expect(++tokens <= size, "every token takes at least one byte");
    const int length = script.lastTokenLength();
    fuzzing::expect(length >= 1, "a token is made of bytes");
    bytesUsed += static_cast<std::size_t>(length);
    if (data[tokens % size] % 4 == 0) {
      // Given back and taken again, as a look at the keyboard does.
      script.unread(*token, length);
      const std::optional<KeyToken> again = script.next();
      fuzzing::expect(again && sameToken(*again, *token) && script.lastTokenLength() == length,
                      "a token given back comes again whole");
    }
  }
  fuzzing::expect(bytesUsed <= size, "no byte is used twice");
  fuzzing::expect(script.unusedByteCount() == 0, "at the end every byte is used");
  return 0;
}
