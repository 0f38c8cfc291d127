// kartei --export C:NAME --to FILE [--format csv|sqlite|xlsx] [--force] [--separator CHAR]
//        [--decimal ,]
#include <cctype>
#include <filesystem>
#include <optional>
#include <string_view>

#include "app/database.h"
#include "app/database_modes.h"
#include "app/kartei_modes.h"
#include "app/run.h"
#include "platform/files/database_files.h"
#include "platform/files/host_files.h"
#include "platform/ground/failure.h"
#include "transfer/export_database.h"
#include "transfer/transfer_modes.h"

namespace kartei {
namespace {

// How a shell reports a program that a broken pipe ended (128 + SIGPIPE), as
// it does for cat when its reader goes away.
constexpr int kExitReaderGone = 141;

void writeCsvFile(ProgramState& state, const TransferOptions& options) {
  const char separator = options.separator.value_or(',');
  const char decimal = options.form.decimalSign;
  if (options.file == kStandardStream) {
    writeCsvExport(state, separator, writeStandardOutput, decimal);
    return;
  }
  FileReplacement file(options.file, options.force);
  writeCsvExport(
      state, separator, [&file](std::string_view piece) { file.write(piece); }, decimal);
  file.commit();
}

// An export must not take the place of one of the files it reads.
void refuseDatabaseFile(const ProgramState& state, const std::string& target) {
  if (target == kStandardStream) return;
  for (const DatabaseFile file : kDatabaseFiles) {
    const std::string name = databaseFileName(state.baseName, file);
    std::error_code error;
    if (std::filesystem::equivalent(target, state.platform.disk.existingPath(name), error))
      failWithDetail(FailureKind::FileAlreadyExists,
                     target + " is " + name + ", a file of the database exported");
  }
}

bool endsWith(const std::string& text, std::string_view ending) {
  if (text.size() < ending.size()) return false;
  std::string tail = text.substr(text.size() - ending.size());
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ending;
}

// The format by --format, or else by the file's extension: empty when one
// is found, otherwise what is wrong.
std::string readFormat(const ModeCall& call, TransferOptions& options) {
  const std::optional<std::string> format = call.value("--format");
  const std::string& file = options.file;
  if (format == "csv" || (!format && (file == "-" || endsWith(file, ".csv")))) {
    options.format = ExportFormat::Csv;
  } else if (format == "sqlite" ||
             (!format && (endsWith(file, ".db") || endsWith(file, ".sqlite")))) {
    options.format = ExportFormat::Sqlite;
  } else if (format == "xlsx" || (!format && endsWith(file, ".xlsx"))) {
    options.format = ExportFormat::Xlsx;
  } else {
    return format ? "--format wants csv, sqlite or xlsx"
                  : "--format csv|sqlite|xlsx is needed for " + file;
  }
  if (options.format == ExportFormat::Csv) return {};
  if (file == "-")
    return options.format == ExportFormat::Sqlite
               ? "an SQLite database cannot go to standard output"
               : "a workbook cannot go to standard output";
  if (options.separator) return "--separator belongs to a CSV export";
  if (options.form.decimalSign != '.') return "--decimal belongs to a CSV export";
  return {};
}

// What the export was given: empty when it is right, otherwise what is wrong.
std::string readExportOptions(const ModeCall& call, TransferOptions& options) {
  options.force = call.has("--force");
  for (std::string error : {readSeparator(call, options.separator),
                            readFile(call, "--to", options.file), readDecimal(call, options.form)})
    if (!error.empty()) return error;
  if (const std::optional<std::string> format = call.value("--format"); format && format->empty())
    return "--format needs a value";
  if (options.file.empty()) return "--export needs --to FILE";
  return readFormat(call, options);
}

int runExport(const ModeCall& call) {
  return runWithOptions<TransferOptions>(
      call, readExportOptions,
      [](ProgramState& state, const TransferOptions& options, MessageWriter& out, MessageWriter&) {
        return exportJob(state, options, out);
      });
}

constexpr ModeOption kOptions[] = {
    {"--to"},
    {"--format"},
    // Taken by --alter too, which a refusal leaves unnamed.
    {"--force", false, kExportOption},
    {"--separator"},
    {"--decimal"},
};

constexpr std::string_view kUsage[] = {
    "--export C:NAME --to FILE",
    "[--format csv|sqlite|xlsx] [--force] [--separator CHAR] [--decimal ,]"};

}  // namespace

int exportJob(ProgramState& state, const TransferOptions& options, MessageWriter& out) {
  // Opening takes the lock on the data file, creating it when it is missing:
  // a database that is not defined is left without one.
  refuseMissingDatabase(state);
  openDatabase(state);
  refuseDatabaseFile(state, options.file);
  std::vector<SqliteColumnName> renamed;
  try {
    if (options.format == ExportFormat::Sqlite)
      renamed = sqliteExport(state, options.file, options.force);
    else if (options.format == ExportFormat::Xlsx)
      workbookExport(state, options.file, options.force);
    else
      writeCsvFile(state, options);
  } catch (const StandardOutputGone&) {
    return kExitReaderGone;  // quietly, as cat into head
  }
  if (options.file != kStandardStream)
    out << state.baseName << ": exported to " << options.file << "\n";
  for (const SqliteColumnName& name : renamed)
    out << state.baseName << ": the field \"" << name.field << "\" is the column \"" << name.column
        << "\", since SQLite takes \"" << name.field << "\" and \"" << name.like
        << "\" for one name\n";
  return kExitNormal;
}

const ProgramMode kExportMode = {
    kExportOption, kOptions, kUsage,
    "  --export C:NAME --to FILE [--format csv|sqlite|xlsx] [--force] [--separator CHAR]\n"
    "                     write every record to FILE ('-' is standard output): CSV for\n"
    "                     .csv, SQLite for .db and .sqlite, a workbook for .xlsx;\n"
    "                     --force replaces a file\n",
    runExport};

}  // namespace kartei
