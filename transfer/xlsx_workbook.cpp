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

namespace kartei {
namespace {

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
  workbook_.reset(workbook_new_opt(path.c_str(), &options));
  if (workbook_ == nullptr) throw std::bad_alloc();
  {
    const LibraryQuiet quiet;
    sheet_ = workbook_add_worksheet(workbook_.get(), sheet.c_str());
  }
  // The sheet's temporary file is made with the sheet.
  if (sheet_ == nullptr) failWith(LXW_ERROR_CREATING_TMPFILE);
  heading_ = workbook_add_format(workbook_.get());
  if (heading_ == nullptr) throw std::bad_alloc();
  format_set_bold(heading_);
  worksheet_freeze_panes(sheet_, 1, 0);
}

void XlsxWorkbook::Free::operator()(lxw_workbook* workbook) const { lxw_workbook_free(workbook); }

void XlsxWorkbook::setColumnWidth(int column, double width) {
  check(worksheet_set_column(sheet_, columnAt(column), columnAt(column), width, nullptr));
}

void XlsxWorkbook::writeHeading(int column, std::string_view text) {
  check(worksheet_write_string(sheet_, 0, columnAt(column), std::string(text).c_str(), heading_));
}

void XlsxWorkbook::writeText(int row, int column, std::string_view text) {
  check(worksheet_write_string(sheet_, rowAt(row), columnAt(column), std::string(text).c_str(),
                               nullptr));
}

void XlsxWorkbook::writeNumber(int row, int column, double value, int decimals) {
  check(worksheet_write_number(sheet_, rowAt(row), columnAt(column), value,
                               decimalsFormat(decimals)));
}

void XlsxWorkbook::close() {
  errno = 0;
  lxw_error error = LXW_NO_ERROR;
  {
    const LibraryQuiet quiet;
    // Freed by the close, whatever it returns.
    error = workbook_close(workbook_.release());
  }
  // A write that the disk refused leaves its reason in errno.
  if (error != LXW_NO_ERROR && (errno == ENOSPC || errno == EDQUOT))
    failForErrno(errno, shownName_);
  check(error);
}

lxw_format* XlsxWorkbook::decimalsFormat(int decimals) {
  lxw_format*& format = decimals_.at(static_cast<std::size_t>(decimals));
  if (format != nullptr) return format;
  format = workbook_add_format(workbook_.get());
  if (format == nullptr) throw std::bad_alloc();
  // "0", "0.0", "0.00", ...: the number as the field shows it.
  std::string pattern = "0";
  if (decimals > 0) pattern += "." + std::string(static_cast<std::size_t>(decimals), '0');
  format_set_num_format(format, pattern.c_str());
  return format;
}

void XlsxWorkbook::check(int error) const {
  if (error != LXW_NO_ERROR) failWith(error);
}

void XlsxWorkbook::failWith(int error) const {
  if (error == LXW_ERROR_MEMORY_MALLOC_FAILED) throw std::bad_alloc();
  failWithDetail(FailureKind::DeviceIOError,
                 shownName_ + ": " + lxw_strerror(static_cast<lxw_error>(error)));
}

}  // namespace kartei
