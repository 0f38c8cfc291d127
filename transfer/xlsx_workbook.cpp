#include "transfer/xlsx_workbook.h"

#include <fcntl.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <utility>

#include "platform/files/disk.h"
#include "platform/ground/descriptor.h"
#include "platform/ground/failure.h"
#include "platform/ground/shared_library.h"

namespace kartei {
namespace {

// libxlsxwriter, loaded at the first workbook rather than at every start:
// with the zip and crypto libraries it brings, linking it tripled the
// start of a program that does nothing.
struct XlsxLibrary {
  decltype(&workbook_new_opt) newWorkbook;
  decltype(&workbook_add_worksheet) addSheet;
  decltype(&workbook_add_format) addFormat;
  decltype(&format_set_bold) setBold;
  decltype(&format_set_num_format) setNumberFormat;
  decltype(&worksheet_freeze_panes) freezePanes;
  decltype(&worksheet_set_column) setColumn;
  decltype(&worksheet_write_string) writeString;
  decltype(&worksheet_write_number) writeNumber;
  decltype(&workbook_close) close;
  decltype(&lxw_workbook_free) free;
  decltype(&lxw_strerror) errorText;
};

XlsxLibrary loadXlsx() {
  const SharedLibrary library("libxlsxwriter.so.4", "libxlsxwriter");
  XlsxLibrary xlsx{};
  library.bind("workbook_new_opt", xlsx.newWorkbook);
  library.bind("workbook_add_worksheet", xlsx.addSheet);
  library.bind("workbook_add_format", xlsx.addFormat);
  library.bind("format_set_bold", xlsx.setBold);
  library.bind("format_set_num_format", xlsx.setNumberFormat);
  library.bind("worksheet_freeze_panes", xlsx.freezePanes);
  library.bind("worksheet_set_column", xlsx.setColumn);
  library.bind("worksheet_write_string", xlsx.writeString);
  library.bind("worksheet_write_number", xlsx.writeNumber);
  library.bind("workbook_close", xlsx.close);
  library.bind("lxw_workbook_free", xlsx.free);
  library.bind("lxw_strerror", xlsx.errorText);
  return xlsx;
}

// Loaded once, at the first use; it stays for the run.
const XlsxLibrary& xlsx() {
  static const XlsxLibrary library = loadXlsx();
  return library;
}

// Standard error on /dev/null while it lasts: libxlsxwriter prints its own
// line for an error that it returns, naming the path it writes, which is
// not the file the user asked for; the failure says it instead.
class LibraryQuiet {
 public:
  LibraryQuiet() {
    std::fflush(stderr);
    const FileDescriptor quiet(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    saved_.reset(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3));
    if (!quiet.isOpen() || !saved_.isOpen() || ::dup2(quiet.get(), STDERR_FILENO) < 0)
      saved_.reset();
  }
  ~LibraryQuiet() {
    std::fflush(stderr);
    if (saved_.isOpen()) ::dup2(saved_.get(), STDERR_FILENO);
  }
  LibraryQuiet(const LibraryQuiet&) = delete;
  LibraryQuiet& operator=(const LibraryQuiet&) = delete;

 private:
  FileDescriptor saved_;  // standard error as it was; none when it was left alone
};

lxw_row_t rowAt(int row) { return static_cast<lxw_row_t>(row); }
lxw_col_t columnAt(int column) { return static_cast<lxw_col_t>(column); }

}  // namespace

XlsxWorkbook::XlsxWorkbook(const std::filesystem::path& path, std::string shownName,
                           const std::string& sheet)
    : shownName_(std::move(shownName)) {
  // Constant memory: a row goes to the library's temporary file as soon as
  // the next one begins, its texts written in the cells themselves.
  lxw_workbook_options options = {LXW_TRUE, nullptr, LXW_FALSE};
  workbook_.reset(xlsx().newWorkbook(path.c_str(), &options));
  if (workbook_ == nullptr) throw std::bad_alloc();
  {
    const LibraryQuiet quiet;
    sheet_ = xlsx().addSheet(workbook_.get(), sheet.c_str());
  }
  // The sheet's temporary file is made with the sheet.
  if (sheet_ == nullptr) failWith(LXW_ERROR_CREATING_TMPFILE);
  heading_ = xlsx().addFormat(workbook_.get());
  if (heading_ == nullptr) throw std::bad_alloc();
  xlsx().setBold(heading_);
  xlsx().freezePanes(sheet_, 1, 0);
}

void XlsxWorkbook::Free::operator()(lxw_workbook* workbook) const { xlsx().free(workbook); }

void XlsxWorkbook::setColumnWidth(int column, double width) {
  check(xlsx().setColumn(sheet_, columnAt(column), columnAt(column), width, nullptr));
}

void XlsxWorkbook::writeHeading(int column, std::string_view text) {
  check(xlsx().writeString(sheet_, 0, columnAt(column), std::string(text).c_str(), heading_));
}

void XlsxWorkbook::writeText(int row, int column, std::string_view text) {
  check(
      xlsx().writeString(sheet_, rowAt(row), columnAt(column), std::string(text).c_str(), nullptr));
}

void XlsxWorkbook::writeNumber(int row, int column, double value, int decimals) {
  check(xlsx().writeNumber(sheet_, rowAt(row), columnAt(column), value, decimalsFormat(decimals)));
}

void XlsxWorkbook::close() {
  errno = 0;
  lxw_error error = LXW_NO_ERROR;
  {
    const LibraryQuiet quiet;
    // Freed by the close, whatever it returns.
    error = xlsx().close(workbook_.release());
  }
  // A write that the disk refused leaves its reason in errno.
  if (error != LXW_NO_ERROR && (errno == ENOSPC || errno == EDQUOT))
    failForErrno(errno, shownName_);
  check(error);
}

lxw_format* XlsxWorkbook::decimalsFormat(int decimals) {
  lxw_format*& format = decimals_.at(static_cast<std::size_t>(decimals));
  if (format != nullptr) return format;
  format = xlsx().addFormat(workbook_.get());
  if (format == nullptr) throw std::bad_alloc();
  // "0", "0.0", "0.00", ...: the number as the field shows it.
  std::string pattern = "0";
  if (decimals > 0) pattern += "." + std::string(static_cast<std::size_t>(decimals), '0');
  xlsx().setNumberFormat(format, pattern.c_str());
  return format;
}

void XlsxWorkbook::check(int error) const {
  if (error != LXW_NO_ERROR) failWith(error);
}

void XlsxWorkbook::failWith(int error) const {
  if (error == LXW_ERROR_MEMORY_MALLOC_FAILED) throw std::bad_alloc();
  failWithDetail(FailureKind::DeviceIOError,
                 shownName_ + ": " + xlsx().errorText(static_cast<lxw_error>(error)));
}

}  // namespace kartei
