// The names of a database's files and the journal's tags of them.
#include "platform/files/database_files.h"

#include <gtest/gtest.h>

namespace kartei {
namespace {

TEST(DatabaseFilesTest, EachFileHasItsExtensionAndTag) {
  struct Row {
    DatabaseFile file;
    const char* name;  // of C:STOCK
    char tag;
  };
  const Row rows[] = {
      {DatabaseFile::layout, "C:STOCK.HDR", 'H'},
      {DatabaseFile::index, "C:STOCK.INX", 'I'},
      {DatabaseFile::data, "C:STOCK.DTA", 'D'},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(databaseFileName("C:STOCK", row.file), row.name);
    EXPECT_EQ(journalTag(row.file), row.tag) << row.name;
    EXPECT_EQ(fileOfJournalTag(row.tag), row.file) << row.name;
  }
}

TEST(DatabaseFilesTest, AByteThatIsNoTagNamesNoFile) {
  for (char tag : {'\0', 'h', 'X', 'R', '\xff'}) EXPECT_FALSE(fileOfJournalTag(tag)) << int(tag);
}

}  // namespace
}  // namespace kartei
