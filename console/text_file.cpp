#include "console/text_file.h"

#include <algorithm>
#include <iterator>

#include "console/numbers.h"
#include "console/record_file.h"
#include "platform/ground/ascii.h"
#include "platform/ground/failure.h"

namespace kartei {

namespace {

constexpr std::size_t kMaxItemLength = 255;

// The data of a text file: everything before the first byte 26, without
// its zero bytes.
Bytes textData(std::string_view contents) {
  const std::string_view data = contents.substr(0, contents.find(kEndOfFile));
  Bytes kept;
  std::copy_if(data.begin(), data.end(), std::back_inserter(kept), [](char c) { return c != 0; });
  return kept;
}

// `c` is the next data byte, or -1 at the end. An item cut at the longest
// length ends where it was cut; the rest, separator and all, is the next item.
bool endsText(int c) { return c < 0 || c == ',' || c == kCarriageReturn; }
bool endsNumber(int c) { return endsText(c) || c == ' '; }

}  // namespace

TextFileWriter::TextFileWriter(const Disk& disk, std::string dosName)
    : disk_(disk), dosName_(std::move(dosName)) {
  disk_.pathForCreate(dosName_);  // a bad name fails at the opening, not at the close
}

void TextFileWriter::putChar(std::uint8_t c) {
  bytes_.push_back(static_cast<char>(c));
  ++column_;
}

void TextFileWriter::lineEnd() {
  bytes_.push_back(kCarriageReturn);
  bytes_.push_back(kLineFeed);
  column_ = 1;
}

void TextFileWriter::close(Durability durability) {
  if (closed_) return;
  disk_.replaceWhole(dosName_, closedContents(), durability);
  closed_ = true;
}

Bytes TextFileWriter::closedContents() const {
  Bytes contents = bytes_ + kEndOfFile;
  contents.resize(static_cast<std::size_t>(wholeBlocks(contents.size())), '\0');
  return contents;
}

void writeCommaLine(TextFileWriter& file, const std::vector<CommaItem>& items) {
  const char* separator = "";
  for (const CommaItem& item : items) {
    file.putText(separator);
    if (const auto* text = std::get_if<std::string>(&item)) {
      file.putText("\"");
      file.putText(*text);
      file.putText("\"");
    } else {
      file.putText(std::to_string(std::get<int>(item)));
    }
    separator = ",";
  }
  file.lineEnd();
}

TextFileReader::TextFileReader(const Disk& disk, std::string_view dosName, Where where)
    : TextFileReader(disk.readAll(dosName, Disk::TextEnd{kEndOfFile, kLargestFile}, where)) {
  name_ = dosName;
}

TextFileReader::TextFileReader(Bytes contents)
    : data_(textData(contents)), heldNoBytes_(contents.empty()) {}

bool TextFileReader::atEndOfText() const { return position_ >= data_.size(); }

std::string TextFileReader::readText() {
  requireData();
  skipBlanks();
  return peek() == '"' ? readQuotedText() : readBareText();
}

// Everything up to the next double quote, commas and line ends included.
std::string TextFileReader::readQuotedText() {
  take();
  std::string item;
  while (peek() >= 0 && peek() != '"' && item.size() < kMaxItemLength) {
    item.push_back(static_cast<char>(take()));
  }
  if (peek() == '"') {
    take();
    finishItem();
  }
  return item;
}

// Up to the next comma or byte 13, line feeds dropped, blanks at the end
// removed.
std::string TextFileReader::readBareText() {
  std::string item;
  while (!endsText(peek()) && item.size() < kMaxItemLength) {
    const int c = take();
    if (c != kLineFeed) item.push_back(static_cast<char>(c));
  }
  if (endsText(peek())) finishItem();
  item.erase(item.find_last_not_of(' ') + 1);
  return item;
}

std::string TextFileReader::readNumberItem() {
  requireData();
  skipBlanks();
  std::string item;
  while (!endsNumber(peek()) && item.size() < kMaxItemLength) {
    item.push_back(static_cast<char>(take()));
  }
  if (endsNumber(peek())) finishItem();
  return item;
}

double TextFileReader::readNumber() { return kartei::readNumber(readNumberItem()); }

int TextFileReader::readInteger() { return roundToInteger(readNumber()); }

int TextFileReader::peek() const {
  return atEndOfText() ? -1 : static_cast<unsigned char>(data_[position_]);
}

int TextFileReader::take() {
  const int c = peek();
  ++position_;
  return c;
}

void TextFileReader::skipBlanks() {
  while (peek() == ' ') take();
}

void TextFileReader::finishItem() {
  skipBlanks();
  if (peek() == ',') {
    take();
  } else if (peek() == kCarriageReturn) {
    take();
    if (peek() == kLineFeed) take();
  }
}

void TextFileReader::requireData() const {
  if (!atEndOfText()) return;
  if (name_.empty()) fail(FailureKind::InputPastEnd);
  failWithDetail(FailureKind::InputPastEnd,
                 name_ + ": the file ends before all the items that are read from it");
}

}  // namespace kartei
