#include "transfer/sqlite_database.h"

#include <sqlite3.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <new>
#include <optional>

#include "platform/ground/failure.h"
#include "platform/ground/shared_library.h"

namespace kartei {
namespace {

constexpr const char* kSqliteLibraryName = "libsqlite3.so.0";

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
  decltype(&sqlite3_create_module_v2) createModule;
  decltype(&sqlite3_declare_vtab) declareTable;
  decltype(&sqlite3_result_int64) resultInteger;
  decltype(&sqlite3_result_null) resultNull;
  decltype(&sqlite3_result_text) resultText;
};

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
  library.bind("sqlite3_create_module_v2", sqlite.createModule);
  library.bind("sqlite3_declare_vtab", sqlite.declareTable);
  library.bind("sqlite3_result_int64", sqlite.resultInteger);
  library.bind("sqlite3_result_null", sqlite.resultNull);
  library.bind("sqlite3_result_text", sqlite.resultText);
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

// The rows of an insertRows, as SQLite reads them through the table of the
// module below; and the failure that ended them, carried past SQLite's own
// frames, which an exception must not cross.
struct RowFeed {
  const SqliteLibrary& library;  // reached once, not at every value
  SqliteRows& rows;
  // Of each text column, whether its affinity is NUMERIC: bytes, not the
  // bits of a vector<bool>, which cost each value more to read.
  std::vector<unsigned char> numeric;
  std::exception_ptr failure;
};

// The table and its one cursor: the feed moves on as SQLite reads, the
// cursor holding the row's key and texts, asked for once a row rather
// than at every value.
struct FeedTable {
  sqlite3_vtab base{};
  RowFeed* feed;
};
struct FeedCursor {
  sqlite3_vtab_cursor base{};
  RowFeed* feed = nullptr;
  bool ended = false;
  std::int64_t key = 0;
  std::span<const std::string_view> texts;
  std::optional<std::int64_t> highestKey;  // of the rows so far, the table's
  bool keyFollows = false;                 // the key is one above it (1 for the first)
};

constexpr const char* kFeedModuleName = "kartei_rows";

FeedCursor& cursorOf(sqlite3_vtab_cursor* cursor) { return *reinterpret_cast<FeedCursor*>(cursor); }

int connectFeed(sqlite3* db, void* feed, int, const char* const*, sqlite3_vtab** table, char**) {
  std::string sql = "CREATE TABLE x(key INTEGER";
  for (std::size_t c = 1; c <= static_cast<RowFeed*>(feed)->numeric.size(); ++c)
    sql += ", t" + std::to_string(c);
  const int code = static_cast<RowFeed*>(feed)->library.declareTable(db, (sql + ")").c_str());
  if (code != SQLITE_OK) return code;
  *table = &(new FeedTable{{}, static_cast<RowFeed*>(feed)})->base;
  return SQLITE_OK;
}

int disconnectFeed(sqlite3_vtab* table) {
  delete reinterpret_cast<FeedTable*>(table);
  return SQLITE_OK;
}

int planFeed(sqlite3_vtab*, sqlite3_index_info*) { return SQLITE_OK; }

int openFeed(sqlite3_vtab* table, sqlite3_vtab_cursor** cursor) {
  auto* opened = new FeedCursor;
  opened->feed = reinterpret_cast<FeedTable*>(table)->feed;
  *cursor = &opened->base;
  return SQLITE_OK;
}

int closeFeed(sqlite3_vtab_cursor* cursor) {
  delete reinterpret_cast<FeedCursor*>(cursor);
  return SQLITE_OK;
}

// The next row, or the failure kept for insertRows to raise.
int nextOfFeed(sqlite3_vtab_cursor* cursor) {
  FeedCursor& at = cursorOf(cursor);
  try {
    at.ended = !at.feed->rows.next();
    if (at.ended) return SQLITE_OK;
    at.key = at.feed->rows.key();
    at.texts = at.feed->rows.texts();
    // SQLite takes 1 for the first row's NULL key, the table being empty.
    const std::int64_t highest = at.highestKey.value_or(0);
    at.keyFollows = highest < std::numeric_limits<std::int64_t>::max() && at.key == highest + 1;
    at.highestKey = at.highestKey ? std::max(*at.highestKey, at.key) : at.key;
    return SQLITE_OK;
  } catch (...) {
    at.feed->failure = std::current_exception();
    return SQLITE_ERROR;
  }
}

int startFeed(sqlite3_vtab_cursor* cursor, int, const char*, int, sqlite3_value**) {
  return nextOfFeed(cursor);
}

int feedEnded(sqlite3_vtab_cursor* cursor) { return cursorOf(cursor).ended ? 1 : 0; }

// The integer of a text that is a plain one: an optional minus and at most
// 18 digits, which any int64 holds. SQLite stores such a text of a NUMERIC
// column as that integer; handed over as one, it is spared reading it as
// a number.
std::optional<std::int64_t> plainInteger(std::string_view text) {
  constexpr std::size_t kMostDigits = 18;
  const bool negative = text.starts_with('-');
  const std::string_view digits = text.substr(negative ? 1 : 0);
  if (digits.empty() || digits.size() > kMostDigits) return std::nullopt;
  std::int64_t value = 0;
  for (const char digit : digits) {
    if (digit < '0' || digit > '9') return std::nullopt;
    value = value * 10 + (digit - '0');
  }
  return negative ? -value : value;
}

int columnOfFeed(sqlite3_vtab_cursor* cursor, sqlite3_context* context, int column) {
  const FeedCursor& at = cursorOf(cursor);
  const SqliteLibrary& library = at.feed->library;
  if (column == 0) {
    // A key one above the highest so far goes as NULL, for which SQLite
    // takes the one above the table's highest, the same: it then puts the
    // row at the table's end without the search that it makes for a key
    // given (some 8 % of an export of short records).
    if (at.keyFollows)
      library.resultNull(context);
    else
      library.resultInteger(context, at.key);
    return SQLITE_OK;
  }
  const auto c = static_cast<std::size_t>(column - 1);
  const std::string_view text = at.texts[c];
  if (at.feed->numeric[c]) {
    if (const std::optional<std::int64_t> integer = plainInteger(text)) {
      library.resultInteger(context, *integer);
      return SQLITE_OK;
    }
  }
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return SQLITE_TOOBIG;
  // An empty text is one, not NULL (which a null pointer would give); it
  // is not copied, since it lasts until the next row.
  library.resultText(context, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                     SQLITE_STATIC);
  return SQLITE_OK;
}

int keyOfFeed(sqlite3_vtab_cursor* cursor, sqlite3_int64* key) {
  *key = cursorOf(cursor).key;
  return SQLITE_OK;
}

// A table of its own name only (no xCreate): nothing of it is stored in
// the file.
sqlite3_module feedModule() {
  sqlite3_module module{};
  module.xConnect = connectFeed;
  module.xBestIndex = planFeed;
  module.xDisconnect = disconnectFeed;
  module.xOpen = openFeed;
  module.xClose = closeFeed;
  module.xFilter = startFeed;
  module.xNext = nextOfFeed;
  module.xEof = feedEnded;
  module.xColumn = columnOfFeed;
  module.xRowid = keyOfFeed;
  return module;
}

// It lasts as long as the connections that use it: the run.
const sqlite3_module kFeedModule = feedModule();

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

void SqliteDatabase::insertRows(const std::string& table, const std::vector<bool>& numeric,
                                SqliteRows& rows) {
  RowFeed feed{sqlite(), rows, {numeric.begin(), numeric.end()}, nullptr};
  int code = sqlite().createModule(db_, kFeedModuleName, &kFeedModule, &feed, nullptr);
  if (code == SQLITE_OK) {
    const std::string sql = "INSERT INTO " + quotedIdentifier(table) + " SELECT * FROM " +
                            quotedIdentifier(kFeedModuleName);
    code = sqlite().exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  }
  if (feed.failure) std::rethrow_exception(feed.failure);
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

// The name a"b becomes "a""b".
std::string quotedIdentifier(std::string_view name) {
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace kartei
