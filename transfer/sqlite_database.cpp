#include "transfer/sqlite_database.h"

#include <sqlite3.h>

#include <limits>
#include <new>

#include "platform/ground/failure.h"
#include "transfer/shared_library.h"

namespace kartei {
namespace {

constexpr const char* kSqliteLibraryName = "libsqlite3.so.0";

}  // namespace

// libsqlite3, loaded when the first SQLite file is opened rather than at
// every start: linking it costs a start of kartei some 1,600 symbol
// look-ups, about a third of them all, for the one mode that uses it.
struct SqliteLibrary {
  decltype(&sqlite3_config) config;
  decltype(&sqlite3_open_v2) open;
  decltype(&sqlite3_close) close;
  decltype(&sqlite3_close_v2) closeLater;
  decltype(&sqlite3_exec) exec;
  decltype(&sqlite3_errmsg) errorMessage;
  decltype(&sqlite3_errstr) errorText;
  decltype(&sqlite3_prepare_v2) prepare;
  decltype(&sqlite3_finalize) finalize;
  decltype(&sqlite3_bind_int64) bindInteger;
  decltype(&sqlite3_bind_text) bindText;
  decltype(&sqlite3_step) step;
  decltype(&sqlite3_reset) reset;
};

namespace {

SqliteLibrary loadSqlite() {
  const SharedLibrary library(kSqliteLibraryName, "SQLite");
  SqliteLibrary sqlite{};
  library.bind("sqlite3_config", sqlite.config);
  library.bind("sqlite3_open_v2", sqlite.open);
  library.bind("sqlite3_close", sqlite.close);
  library.bind("sqlite3_close_v2", sqlite.closeLater);
  library.bind("sqlite3_exec", sqlite.exec);
  library.bind("sqlite3_errmsg", sqlite.errorMessage);
  library.bind("sqlite3_errstr", sqlite.errorText);
  library.bind("sqlite3_prepare_v2", sqlite.prepare);
  library.bind("sqlite3_finalize", sqlite.finalize);
  library.bind("sqlite3_bind_int64", sqlite.bindInteger);
  library.bind("sqlite3_bind_text", sqlite.bindText);
  library.bind("sqlite3_step", sqlite.step);
  library.bind("sqlite3_reset", sqlite.reset);
  // No count of SQLite's memory, which takes a lock at every allocation
  // (some 4 % of an export); set before the library's first use.
  sqlite.config(SQLITE_CONFIG_MEMSTATUS, 0);
  return sqlite;
}

// Loaded once, at the first use; it stays for the run.
const SqliteLibrary& sqlite() {
  static const SqliteLibrary library = loadSqlite();
  return library;
}

}  // namespace

SqliteDatabase::SqliteDatabase(const std::filesystem::path& path) {
  // One thread: no mutex around every call.
  const int code =
      sqlite().open(path.c_str(), &db_,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (code != SQLITE_OK) failWithError(code);
}

SqliteDatabase::~SqliteDatabase() { sqlite().closeLater(db_); }

void SqliteDatabase::execute(const std::string& sql) {
  const int code = sqlite().exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) failWithError(code);
}

void SqliteDatabase::close() {
  const int code = sqlite().close(db_);
  if (code != SQLITE_OK) failWithError(code);
  db_ = nullptr;
}

void SqliteDatabase::failWithError(int code) const {
  if (code == SQLITE_NOMEM) throw std::bad_alloc();
  if (code == SQLITE_FULL) fail(FailureKind::DiskFull);
  const char* message = db_ != nullptr ? sqlite().errorMessage(db_) : sqlite().errorText(code);
  failWithDetail(FailureKind::DeviceIOError, std::string("SQLite: ") + message);
}

SqliteStatement::SqliteStatement(SqliteDatabase& database, const std::string& sql)
    : database_(database), library_(sqlite()) {
  const int code = library_.prepare(database_.db_, sql.c_str(), -1, &statement_, nullptr);
  if (code != SQLITE_OK) database_.failWithError(code);
}

SqliteStatement::~SqliteStatement() { library_.finalize(statement_); }

void SqliteStatement::run(std::int64_t key, std::span<const std::string_view> texts) {
  int code = library_.bindInteger(statement_, 1, key);
  int parameter = 1;
  for (const std::string_view text : texts) {
    if (code != SQLITE_OK) break;
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
      throw std::bad_alloc();
    // An empty text is bound as one, not as NULL (which a null pointer
    // would give); the text is not copied, since it lasts the run.
    code = library_.bindText(statement_, ++parameter, text.empty() ? "" : text.data(),
                             static_cast<int>(text.size()), SQLITE_STATIC);
  }
  if (code != SQLITE_OK) database_.failWithError(code);
  code = library_.step(statement_);
  library_.reset(statement_);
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
