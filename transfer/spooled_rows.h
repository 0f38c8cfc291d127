// The checked rows of an import, kept in a hidden temporary file beside the
// database (that of its .DTA: ".NAME.DTA.PID.N", which a later opening
// removes once the run that wrote it is gone) rather than in memory: the
// import holds no more than a piece of them at a time, however long its
// file. A row is its values in the order of the fields, each value one byte
// of its length and then its bytes as stored. The file is removed when the
// rows are let go of. A CRC-32 of what was written proves, once the last
// row is read back, that the disk gave back what it was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/program_state.h"
#include "platform/files/temporary_files.h"
#include "records/index_files.h"

namespace kartei {

class SpooledRows {
 public:
  SpooledRows(const ProgramState& state, int fieldCount);

  // Adds a row of fieldCount values, each at most 255 bytes long.
  void add(const std::vector<std::string>& values);
  std::size_t size() const { return rows_; }

  // The rows from the first on, each as the data record it is under the
  // layout of `state` (each value filled with blanks to its field's
  // length); once all are added. A row that the file does not give back as
  // it was written is the failure "Disk Media Error".
  class Records : public NewRecords {
   public:
    Records(SpooledRows& rows, const ProgramState& state);
    std::size_t count() const override { return rows_.rows_; }
    std::string_view next() override;

   private:
    // Reads on in the file, after what is left of the piece.
    void readOn();
    [[noreturn]] void failChanged() const;

    SpooledRows& rows_;
    std::vector<std::size_t> starts_;   // of each field in a data record
    std::vector<std::size_t> lengths_;  // of each field
    std::size_t mostRowBytes_;          // that a row of the layout can take
    std::string record_;
    std::string piece_;
    std::size_t at_ = 0;          // in piece_
    std::uint64_t read_ = 0;      // of the file so far
    std::size_t taken_ = 0;       // rows
    std::uint32_t checksum_ = 0;  // of the bytes read
  };

 private:
  void writeHeld();

  const ProgramState& state_;
  int fieldCount_;
  std::unique_ptr<TemporaryFile> file_;  // from the first piece on
  std::string held_;                     // not written yet
  std::size_t rows_ = 0;
  std::uint64_t written_ = 0;
  std::uint32_t checksum_ = 0;  // of the bytes written
};

}  // namespace kartei
