// An SQLite database file, written through libsqlite3. SQL text comes only
// from the program; every value from outside is bound as a parameter.
// Errors become failures: "Disk full" when the disk is, otherwise a
// "Device I/O Error" whose detail carries SQLite's own words.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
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

struct SqliteLibrary;  // the functions of libsqlite3, loaded at the first use

// One statement prepared once and run as often as wanted.
class SqliteStatement {
 public:
  SqliteStatement(SqliteDatabase& database, const std::string& sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // Binds `key` to the parameter 1 and `texts` (UTF-8) to 2, 3, ..., runs
  // the statement once and resets it. The texts are not copied: they need
  // last only the call.
  void run(std::int64_t key, std::span<const std::string_view> texts);

 private:
  SqliteDatabase& database_;
  const SqliteLibrary& library_;
  sqlite3_stmt* statement_ = nullptr;
};

// The SQL form of an identifier: in double quotes, its double quotes doubled,
// so that any name stands for itself.
std::string quotedIdentifier(std::string_view name);

}  // namespace kartei
