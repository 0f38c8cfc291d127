#include "console/record_file.h"

#include <algorithm>

#include "platform/failure.h"

namespace kartei {

namespace {

std::uint64_t recordOffset(int r, int recordLength, Where where) {
  if (r < 1) fail(FailureKind::BadRecordNumber, where);
  return static_cast<std::uint64_t>(r - 1) * static_cast<std::uint64_t>(recordLength);
}

}  // namespace

RecordFile::RecordFile(const Disk& disk, std::string_view dosName, int recordLength, Where where)
    : file_(disk.pathForCreate(dosName, where),
            fileSubject(dosName, disk.pathForCreate(dosName, where)), where),
      recordLength_(recordLength) {
  if (recordLength < 1) fail(FailureKind::IllegalFunctionCall, where);
}

Bytes RecordFile::read(int r, Where where) const { return readRecords(r, 1, where); }

Bytes RecordFile::readRecords(int first, int count, Where where) const {
  const auto length = static_cast<std::size_t>(recordLength_) * static_cast<std::size_t>(count);
  Bytes bytes = file_.readAt(recordOffset(first, recordLength_, where), length, where);
  bytes.resize(length, '\0');
  return bytes;
}

void RecordFile::write(int r, std::string_view bytes, Where where) {
  const std::uint64_t offset = recordOffset(r, recordLength_, where);
  if (bytes.size() != static_cast<std::size_t>(recordLength_)) {
    fail(FailureKind::IllegalFunctionCall, where);
  }
  file_.writeAt(offset, bytes, where);
  file_.extendTo(wholeBlocks(offset + bytes.size()), where);
}

void RecordFile::flush(Where where) { file_.flush(where); }

bool RecordPass::readsOn(int r) const {
  if (last_ == 0) return true;  // a pass mostly begins where it goes on
  return r > last_ &&
         static_cast<long>(r - last_) * file_.recordLength() <= static_cast<long>(kReadOnBytes);
}

std::string_view RecordPass::view(int r, Where where) {
  const int length = file_.recordLength();
  if (first_ == 0 || r < first_ || r >= first_ + count_) {
    const int count = readsOn(r) ? std::max(1, kPieceBytes / length) : 1;
    piece_ = file_.readRecords(r, count, where);
    first_ = r;
    count_ = count;
  }
  last_ = r;
  return std::string_view(piece_).substr(static_cast<std::size_t>((r - first_) * length),
                                         static_cast<std::size_t>(length));
}

void RecordPass::write(int r, std::string_view bytes, Where where) {
  file_.write(r, bytes, where);
  if (first_ != 0 && r >= first_ && r < first_ + count_)
    piece_.replace(static_cast<std::size_t>((r - first_) * file_.recordLength()), bytes.size(),
                   bytes);
}

std::string fillToLength(std::string_view text, int length) {
  if (length < 0) fail(FailureKind::IllegalFunctionCall);
  std::string field(text.substr(0, static_cast<std::size_t>(length)));
  field.resize(static_cast<std::size_t>(length), ' ');
  return field;
}

}  // namespace kartei
