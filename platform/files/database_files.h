// The files of a database and their names. A database C:STOCK is three files
// on drive C: its layout STOCK.HDR, its index STOCK.INX and its data
// STOCK.DTA. The journal names each by a one-byte tag, which is stored:
// never renumber a tag.
//
//   file     extension  journal tag
//   layout   .HDR       'H'
//   index    .INX       'I'
//   data     .DTA       'D'
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kartei {

enum class DatabaseFile : char { layout = 'H', index = 'I', data = 'D' };

inline constexpr std::array<DatabaseFile, 3> kDatabaseFiles = {
    DatabaseFile::layout, DatabaseFile::index, DatabaseFile::data};

// ".HDR", ".INX" or ".DTA".
constexpr std::string_view extensionOf(DatabaseFile file) {
  switch (file) {
    case DatabaseFile::layout:
      return ".HDR";
    case DatabaseFile::index:
      return ".INX";
    case DatabaseFile::data:
      return ".DTA";
  }
  return {};
}

// The DOS name of `file` of the database `baseName` ("C:STOCK" and the data
// give "C:STOCK.DTA").
inline std::string databaseFileName(std::string_view baseName, DatabaseFile file) {
  return std::string(baseName).append(extensionOf(file));
}

// The journal's tag of `file`.
constexpr char journalTag(DatabaseFile file) { return static_cast<char>(file); }

// The file that the journal's `tag` names; none for a byte that is no tag.
constexpr std::optional<DatabaseFile> fileOfJournalTag(char tag) {
  for (DatabaseFile file : kDatabaseFiles)
    if (journalTag(file) == tag) return file;
  return std::nullopt;
}

}  // namespace kartei
