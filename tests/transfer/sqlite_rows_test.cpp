// Rows handed to an SQLite file as a table that SQLite reads: every row
// stored as given, and a failure of the rows ending the insert as itself.
#include <gtest/gtest.h>

#include <source_location>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/ground/failure.h"
#include "tests/app/program_binary.h"
#include "tests/platform/ground/file_test_support.h"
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
    if (at_ > rows_.size()) return false;
    texts_.assign(rows_[at_ - 1].second.begin(), rows_[at_ - 1].second.end());
    return true;
  }
  std::int64_t key() const override { return rows_[at_ - 1].first; }
  std::span<const std::string_view> texts() const override { return texts_; }

 private:
  std::vector<std::pair<int, std::vector<std::string>>> rows_;
  std::size_t failAt_;
  std::size_t at_ = 0;
  std::vector<std::string_view> texts_;
};

constexpr const char* kTable = "CREATE TABLE t (k INTEGER PRIMARY KEY, a TEXT, n NUMERIC)";
// The columns a and n of kTable: a text, a number.
const std::vector<bool> kNumeric = {false, true};

// The sqlite3 shell's answer to `sql` on a new file whose table kTable
// holds `rows`.
std::string answerOnRows(std::vector<std::pair<int, std::vector<std::string>>> rows,
                         const std::string& sql) {
  TemporaryDirectory directory;
  {
    SqliteDatabase database(directory / "rows.db");
    database.execute(kTable);
    ListedRows listed(std::move(rows));
    database.insertRows("t", kNumeric, listed);
    database.close();
  }
  return outputOf("sqlite3 " + quoted((directory / "rows.db").string()) + " \"" + sql + "\"");
}

TEST(SqliteRowsTest, EveryRowIsStoredAsGivenAnEmptyTextAsOne) {
  EXPECT_EQ(answerOnRows({{2, {"M\u00fcller", "12.5"}}, {5, {"", ""}}, {9, {"a \"b\"", "x"}}},
                         "SELECT k, quote(a), quote(n), typeof(n) FROM t"),
            "2|'M\u00fcller'|12.5|real\n5|''|''|text\n9|'a \"b\"'|'x'|text\n");
}

// Each row keeps its key, whether it follows the highest key so far, comes
// after a gap or below it.
TEST(SqliteRowsTest, EveryRowKeepsItsKey) {
  const std::vector<std::pair<std::vector<int>, std::string>> cases = {
      {{1, 2, 3, 7, 8, 4, 9, 10, 5, 12}, "1 2 3 4 5 7 8 9 10 12"},
      {{-3, 1, 2}, "-3 1 2"},
      {{2, 3, 1}, "1 2 3"},
  };
  for (const auto& [keys, stored] : cases) {
    std::vector<std::pair<int, std::vector<std::string>>> rows;
    for (const int key : keys) rows.push_back({key, {std::to_string(key), ""}});
    EXPECT_EQ(answerOnRows(rows, "SELECT group_concat(k, ' ') FROM t WHERE a = k"), stored + "\n")
        << stored;
  }
}

// A text of a NUMERIC column is stored as SQLite itself stores it there:
// each row's n is set beside the same text given to SQLite as SQL.
TEST(SqliteRowsTest, ANumberColumnTakesEachTextAsSqliteDoes) {
  const std::vector<std::string> texts = {"7",
                                          "-0",
                                          "007",
                                          "-12",
                                          "0",
                                          "123456789012345678",
                                          "-123456789012345678",
                                          "1234567890123456789",
                                          "99999999999999999999",
                                          "12.5",
                                          "12.0",
                                          "1e3",
                                          " 7",
                                          "7 ",
                                          "+7",
                                          "-",
                                          "--7",
                                          "",
                                          "0x10",
                                          "7a",
                                          "\u00bd",
                                          "-.5"};
  std::vector<std::pair<int, std::vector<std::string>>> rows;
  for (std::size_t i = 0; i < texts.size(); ++i)
    rows.push_back({static_cast<int>(i + 1), {texts[i], texts[i]}});
  EXPECT_EQ(
      answerOnRows(rows,
                   "CREATE TEMP TABLE u (k INTEGER PRIMARY KEY, n NUMERIC); "
                   "INSERT INTO u SELECT k, a FROM t; "
                   "SELECT count(*) FROM t JOIN u USING (k) "
                   "WHERE t.n IS u.n AND typeof(t.n) = typeof(u.n); "
                   "SELECT group_concat(typeof(n), ' ') FROM (SELECT n FROM t ORDER BY k LIMIT 5)"),
      std::to_string(texts.size()) + "\ninteger integer integer integer integer\n");
}

TEST(SqliteRowsTest, AFailureOfTheRowsEndsTheInsertAsThatFailure) {
  for (const std::size_t failAt : {std::size_t{1}, std::size_t{2}, std::size_t{4}}) {
    TemporaryDirectory directory;
    SqliteDatabase database(directory / "rows.db");
    database.execute(kTable);
    ListedRows rows({{1, {"a", "1"}}, {2, {"b", "2"}}, {3, {"c", "3"}}}, failAt);
    try {
      database.insertRows("t", kNumeric, rows);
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
