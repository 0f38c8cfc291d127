// An Office Open XML workbook (.xlsx) of one sheet, written through
// libxlsxwriter row by row: each row is complete before the next begins, so
// that only one row is held in memory (the others wait in a temporary file
// of the library's). Texts are UTF-8 and stored as texts, never read as
// formulas; numbers are stored as numbers, shown with the decimals given.
// Errors become failures that name the file the user asked for, never the
// path written: "Disk full" when the disk is, otherwise a "Device I/O
// Error" whose detail carries libxlsxwriter's words, which the library
// itself is kept from printing.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace kartei {

class XlsxWorkbook {
 public:
  // A workbook that close() writes at `path`, with one sheet named `sheet`
  // (1 to 31 characters, none of []:*?/\); `shownName` is the file that
  // messages name.
  XlsxWorkbook(const std::filesystem::path& path, std::string shownName, const std::string& sheet);
  XlsxWorkbook(const XlsxWorkbook&) = delete;
  XlsxWorkbook& operator=(const XlsxWorkbook&) = delete;

  // The width of a column (from 0), in characters.
  void setColumnWidth(int column, double width);
  // Row 0 as the heading of the columns: bold, and kept in view as the
  // rows below it scroll.
  void writeHeading(int column, std::string_view text);
  // A cell of row `row` (from 1; rows in order, cells of a row in any order).
  void writeText(int row, int column, std::string_view text);
  // A number cell, shown with `decimals` digits after the point (0 to 15).
  void writeNumber(int row, int column, double value, int decimals);
  // Writes the file and closes the workbook now, so that its errors are seen.
  void close();

  static constexpr int kMostDecimals = 15;

 private:
  // Fails unless `error` (an lxw_error) is none.
  void check(int error) const;
  [[noreturn]] void failWith(int error) const;
  lxw_format* decimalsFormat(int decimals);

  // Frees a workbook given up before its close, which writes nothing.
  struct Free {
    void operator()(lxw_workbook* workbook) const;
  };

  std::string shownName_;
  std::unique_ptr<lxw_workbook, Free> workbook_;
  lxw_worksheet* sheet_ = nullptr;
  lxw_format* heading_ = nullptr;
  // Made when first wanted; the workbook owns them.
  std::array<lxw_format*, kMostDecimals + 1> decimals_{};
};

}  // namespace kartei
