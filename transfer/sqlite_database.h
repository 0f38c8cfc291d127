// An SQLite database file, written through libsqlite3. SQL text comes only
// from the program; every value from outside reaches SQLite as a value,
// never as SQL. Errors become failures: "Disk full" when the disk is,
// otherwise a "Device I/O Error" whose detail carries SQLite's own words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace kartei {

// The rows that SqliteDatabase::insertRows takes, one at a time: an integer
// key and texts.
class SqliteRows {
 public:
  virtual ~SqliteRows() = default;
  // Moves to the next row (the first, at the first call); false after the
  // last. It may fail as any routine does.
  virtual bool next() = 0;
  virtual std::int64_t key() const = 0;
  // The texts of the row, UTF-8, one for each text column in order; they
  // and the span are valid until the next call of next().
  virtual std::span<const std::string_view> texts() const = 0;
};

class SqliteDatabase {
 public:
  // Opens the database at `path`, creating it when there is none.
  explicit SqliteDatabase(const std::filesystem::path& path);
  ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  // Runs SQL that takes no values.
  void execute(const std::string& sql);
  // Inserts every row of `rows` into `table`, which is empty (as a new one
  // is) and whose columns are the key (its INTEGER PRIMARY KEY) and one
  // text for each of `numeric` (true for a column of NUMERIC affinity), by
  // one statement that reads them as a table of its own: the texts are not
  // copied, and no row is held. A failure of `rows` ends it as that
  // failure.
  void insertRows(const std::string& table, const std::vector<bool>& numeric, SqliteRows& rows);
  // Closes the database now, so that an error of the close is seen.
  void close();

 private:
  [[noreturn]] void failWithError(int code) const;

  sqlite3* db_ = nullptr;
};

// The SQL form of an identifier: in double quotes, its double quotes doubled,
// so that any name stands for itself.
std::string quotedIdentifier(std::string_view name);

}  // namespace kartei
