#include "console/record_file.h"

#include "platform/failure.h"

namespace kartei {

namespace {

std::uint64_t recordOffset(int r, int recordLength) {
  if (r < 1) fail(FailureKind::BadRecordNumber);
  return static_cast<std::uint64_t>(r - 1) * static_cast<std::uint64_t>(recordLength);
}

}  // namespace

RecordFile::RecordFile(const Disk& disk, std::string_view dosName, int recordLength)
    : file_(disk.pathForCreate(dosName)), recordLength_(recordLength) {
  if (recordLength < 1) fail(FailureKind::IllegalFunctionCall);
}

Bytes RecordFile::read(int r) const {
  const auto length = static_cast<std::size_t>(recordLength_);
  Bytes bytes = file_.readAt(recordOffset(r, recordLength_), length);
  bytes.resize(length, '\0');
  return bytes;
}

void RecordFile::write(int r, std::string_view bytes) {
  const std::uint64_t offset = recordOffset(r, recordLength_);
  if (bytes.size() != static_cast<std::size_t>(recordLength_)) {
    fail(FailureKind::IllegalFunctionCall);
  }
  file_.writeAt(offset, bytes);
  file_.extendTo(wholeBlocks(offset + bytes.size()));
}

std::string fillToLength(std::string_view text, int length) {
  if (length < 0) fail(FailureKind::IllegalFunctionCall);
  std::string field(text.substr(0, static_cast<std::size_t>(length)));
  field.resize(static_cast<std::size_t>(length), ' ');
  return field;
}

}  // namespace kartei
