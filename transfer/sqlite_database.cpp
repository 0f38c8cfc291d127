#include "transfer/sqlite_database.h"

#include <sqlite3.h>

#include <limits>
#include <new>

#include "platform/ground/failure.h"

namespace kartei {

SqliteDatabase::SqliteDatabase(const std::filesystem::path& path) {
  // One thread: no mutex around every call.
  const int code =
      sqlite3_open_v2(path.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (code != SQLITE_OK) failWithError(code);
}

SqliteDatabase::~SqliteDatabase() { sqlite3_close_v2(db_); }

void SqliteDatabase::execute(const std::string& sql) {
  const int code = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) failWithError(code);
}

void SqliteDatabase::close() {
  const int code = sqlite3_close(db_);
  if (code != SQLITE_OK) failWithError(code);
  db_ = nullptr;
}

void SqliteDatabase::failWithError(int code) const {
  if (code == SQLITE_NOMEM) throw std::bad_alloc();
  if (code == SQLITE_FULL) fail(FailureKind::DiskFull);
  const char* message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
  failWithDetail(FailureKind::DeviceIOError, std::string("SQLite: ") + message);
}

SqliteStatement::SqliteStatement(SqliteDatabase& database, const std::string& sql)
    : database_(database) {
  const int code = sqlite3_prepare_v2(database_.db_, sql.c_str(), -1, &statement_, nullptr);
  if (code != SQLITE_OK) database_.failWithError(code);
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

void SqliteStatement::run(const std::vector<SqliteValue>& values) {
  int parameter = 0;
  for (const SqliteValue& value : values) {
    ++parameter;
    int code = SQLITE_OK;
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
      code = sqlite3_bind_int64(statement_, parameter, *number);
    } else {
      const std::string_view text = std::get<std::string_view>(value);
      if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw std::bad_alloc();
      // An empty text is bound as one, not as NULL (which a null pointer
      // would give); the text is not copied, since it lasts the run.
      code = sqlite3_bind_text(statement_, parameter, text.empty() ? "" : text.data(),
                               static_cast<int>(text.size()), SQLITE_STATIC);
    }
    if (code != SQLITE_OK) database_.failWithError(code);
  }
  const int code = sqlite3_step(statement_);
  sqlite3_reset(statement_);
  if (code != SQLITE_DONE) database_.failWithError(code);
}

std::string quotedIdentifier(std::string_view name) {
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace kartei
