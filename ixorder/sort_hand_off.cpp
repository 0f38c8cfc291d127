/*
 * Both directions use the one file CHAIN.EZ, so the hand-back takes the place of the request,
 * which must be read before it.
 */
#include "ixorder/sort_hand_off.h"

#include "app/hand_off.h"
#include "console/text_file.h"
#include "platform/failure.h"

namespace kartei {
namespace {

constexpr int kDatabaseSorted = -1;

}  // namespace

SortRequest readSortRequest(const Disk& disk) {
  TextFileReader file(disk, kHandOffFile);
  SortRequest request;
  request.baseName = file.readText();
  // Checked before the numbers are read, so a bad name is reported even when later items are
  // missing.
  if (!isBaseName(request.baseName)) fail(FailureKind::BadFileName);
  request.recordLength = file.readInteger();
  request.indexEntryLength = file.readInteger();
  request.screenWidth = file.readInteger();
  return request;
}

void writeHandBack(const Disk& disk, const std::string& baseName) {
  TextFileWriter file(disk, std::string(kHandOffFile));
  writeCommaLine(file, {baseName, kDatabaseSorted});
  file.close();
}

}  // namespace kartei
