// An SQLite database file, written through libsqlite3. SQL text comes only
// from the program; every value from outside is bound as a parameter.
// Errors become failures: "Disk full" when the disk is, otherwise a
// "Device I/O Error" whose detail carries SQLite's own words.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kartei {

class SqliteDatabase {
 public:
  // Opens the database at `path`, creating it when there is none.
  explicit SqliteDatabase(const std::filesystem::path& path);
  ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  // Runs SQL that takes no values.
  void execute(const std::string& sql);
  // Closes the database now, so that an error of the close is seen.
  void close();

 private:
  friend class SqliteStatement;
  [[noreturn]] void failWithError(int code) const;

  sqlite3* db_ = nullptr;
};

using SqliteValue = std::variant<std::int64_t, std::string_view>;

// One statement prepared once and run as often as wanted.
class SqliteStatement {
 public:
  SqliteStatement(SqliteDatabase& database, const std::string& sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // Binds `values` to the parameters 1, 2, ... (integers as integers,
  // texts as UTF-8 text), runs the statement once and resets it.
  void run(const std::vector<SqliteValue>& values);

 private:
  SqliteDatabase& database_;
  sqlite3_stmt* statement_ = nullptr;
};

// The SQL form of an identifier: in double quotes, its double quotes doubled,
// so that any name stands for itself.
std::string quotedIdentifier(std::string_view name);

}  // namespace kartei
