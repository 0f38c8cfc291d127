// The item reader of text files over any bytes: items are read one after
// another, as texts or numbers in the order that the first byte of the input
// chooses (two bits an item), until the data ends or an item fails.
#include "console/text_file.h"
#include "fuzz/fuzz_target.h"
#include "platform/ground/failure.h"

using namespace kartei;

namespace {

constexpr std::size_t kLongestItem = 255;

void readItem(TextFileReader& file, unsigned kind) {
  switch (kind) {
    case 0:
    case 1:
      fuzzing::expect(file.readText().size() <= kLongestItem, "a text item is at most 255 long");
      return;
    case 2:
      file.readNumber();
      return;
    default:
      file.readInteger();
      return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzzing::inputBytes(data, size);
  if (input.empty()) return 0;
  const auto order = static_cast<unsigned char>(input[0]);
  TextFileReader file{Bytes(input.substr(1))};
  try {
    for (std::size_t item = 0; !file.atEndOfText(); ++item) {
      fuzzing::expect(item < input.size(), "every item takes at least one byte");
      readItem(file, (order >> (2 * (item % 4))) & 3u);
    }
    file.readText();
    fuzzing::expect(false, "an item past the end of the data fails");
  } catch (const Failure&) {
    // The reader's answer to bytes it cannot take.
  }
  return 0;
}
