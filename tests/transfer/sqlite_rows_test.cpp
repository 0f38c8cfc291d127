// Rows handed to an SQLite file as a table that SQLite reads: every row
// stored as given, and a failure of the rows ending the insert as itself.
#include <gtest/gtest.h>

#include <source_location>
#include <string>
#include <utility>
#include <vector>

#include "platform/ground/failure.h"
#include "tests/platform/ground/file_test_support.h"
#include "tests/app/program_binary.h"
#include "transfer/sqlite_database.h"

namespace kartei::testing {
namespace {

// The rows of a table, each a key and its texts; with `failAt`, the move to
// that row (from 1) fails as a Break does.
class ListedRows : public SqliteRows {
 public:
  ListedRows(std::vector<std::pair<int, std::vector<std::string>>> rows, std::size_t failAt = 0)
      : rows_(std::move(rows)), failAt_(failAt) {}
  bool next() override {
    if (++at_ == failAt_) fail(FailureKind::Break);
    return at_ <= rows_.size();
  }
  std::int64_t key() const override { return rows_[at_ - 1].first; }
  std::string_view text(std::size_t column) const override { return rows_[at_ - 1].second[column]; }

 private:
  std::vector<std::pair<int, std::vector<std::string>>> rows_;
  std::size_t failAt_;
  std::size_t at_ = 0;
};

constexpr const char* kTable = "CREATE TABLE t (k INTEGER PRIMARY KEY, a TEXT, n NUMERIC)";

TEST(SqliteRowsTest, EveryRowIsStoredAsGivenAnEmptyTextAsOne) {
  TemporaryDirectory directory;
  {
    SqliteDatabase database(directory / "rows.db");
    database.execute(kTable);
    ListedRows rows({{2, {"M\u00fcller", "12.5"}}, {5, {"", ""}}, {9, {"a \"b\"", "x"}}});
    database.insertRows("t", 2, rows);
    database.close();
  }
  EXPECT_EQ(outputOf("sqlite3 " + quoted((directory / "rows.db").string()) +
                     " \"SELECT k, quote(a), quote(n), typeof(n) FROM t\""),
            "2|'M\u00fcller'|12.5|real\n5|''|''|text\n9|'a \"b\"'|'x'|text\n");
}

TEST(SqliteRowsTest, AFailureOfTheRowsEndsTheInsertAsThatFailure) {
  for (const std::size_t failAt : {std::size_t{1}, std::size_t{2}, std::size_t{4}}) {
    TemporaryDirectory directory;
    SqliteDatabase database(directory / "rows.db");
    database.execute(kTable);
    ListedRows rows({{1, {"a", "1"}}, {2, {"b", "2"}}, {3, {"c", "3"}}}, failAt);
    try {
      database.insertRows("t", 2, rows);
      ADD_FAILURE() << "no failure at row " << failAt;
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.kind(), FailureKind::Break) << failAt;
    }
    // The file is there to be closed, and taken as given up.
    database.close();
  }
}

}  // namespace
}  // namespace kartei::testing
