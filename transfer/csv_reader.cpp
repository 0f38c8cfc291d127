#include "transfer/csv_reader.h"

#include <csv.h>

#include <algorithm>
#include <new>

namespace kartei {
namespace {

// libcsv is given the text in parts of at most this many bytes, so that a
// field too long is seen before the parser holds much more of it.
constexpr std::size_t kPartBytes = 64 * 1024;

// libcsv would drop blanks and tabs at the ends of fields that are not
// quoted; in RFC 4180 they belong to the field.
int noBlanks(unsigned char) { return 0; }

}  // namespace

struct CsvReader::Parser {
  csv_parser csv{};
  std::size_t longestField;
  std::size_t fieldsKept;
  TakeRecord take;
  std::vector<std::string> fields;  // the record being read: its first kept fields
  std::size_t fieldCount = 0;       // and how many it has so far
  bool fieldTooLong = false;        // from then on no record is passed on

  static void endField(void* bytes, std::size_t length, void* data) {
    auto* parser = static_cast<Parser*>(data);
    if (length > parser->longestField) parser->fieldTooLong = true;
    if (parser->fieldCount < parser->fieldsKept && !parser->fieldTooLong) {
      if (parser->fields.size() <= parser->fieldCount) parser->fields.emplace_back();
      parser->fields[parser->fieldCount].assign(static_cast<const char*>(bytes), length);
    }
    ++parser->fieldCount;
  }

  static void endRecord(int, void* data) {
    auto* parser = static_cast<Parser*>(data);
    const std::size_t kept = std::min(parser->fieldCount, parser->fieldsKept);
    if (!parser->fieldTooLong)
      parser->take(std::span<const std::string>(parser->fields.data(), kept), parser->fieldCount);
    parser->fieldCount = 0;
  }

  // Running out of memory is no fault of the text.
  void refuseWantOfMemory() {
    const int error = csv_error(&csv);
    if (error == CSV_ENOMEM || error == CSV_ETOOBIG) throw std::bad_alloc();
  }
};

CsvReader::CsvReader(char separator, std::size_t longestField, std::size_t fieldsKept,
                     TakeRecord take)
    : parser_(std::make_unique<Parser>()) {
  parser_->longestField = longestField;
  parser_->fieldsKept = fieldsKept;
  parser_->take = std::move(take);
  if (csv_init(&parser_->csv, CSV_STRICT | CSV_STRICT_FINI | CSV_APPEND_NULL) != 0)
    throw std::bad_alloc();
  csv_set_space_func(&parser_->csv, noBlanks);
  csv_set_delim(&parser_->csv, static_cast<unsigned char>(separator));
}

CsvReader::~CsvReader() { csv_free(&parser_->csv); }

bool CsvReader::read(std::string_view piece) {
  while (!piece.empty() && fault_ == CsvFault::None) {
    const std::string_view part = piece.substr(0, kPartBytes);
    if (!readPart(part)) return false;
    piece.remove_prefix(part.size());
  }
  return fault_ == CsvFault::None;
}

bool CsvReader::readPart(std::string_view part) {
  const std::size_t parsed = csv_parse(&parser_->csv, part.data(), part.size(), Parser::endField,
                                       Parser::endRecord, parser_.get());
  const std::size_t lineAtStop =
      lines_ + static_cast<std::size_t>(std::count(part.begin(), part.begin() + parsed, '\n'));
  if (parsed != part.size()) {
    parser_->refuseWantOfMemory();
    failed(CsvFault::MisplacedQuote, "a misplaced double quote", lineAtStop);
    return false;
  }
  lines_ = lineAtStop;
  return fieldsFit();
}

bool CsvReader::finish() {
  if (fault_ != CsvFault::None) return false;
  if (csv_fini(&parser_->csv, Parser::endField, Parser::endRecord, parser_.get()) != 0) {
    parser_->refuseWantOfMemory();
    failed(CsvFault::OpenQuote, "the file ends inside a quoted value", 0);
    return false;
  }
  return fieldsFit();
}

bool CsvReader::fieldsFit() {
  // A field too long, ended in what was read or still being read.
  if (!parser_->fieldTooLong && parser_->csv.entry_pos <= parser_->longestField) return true;
  failed(CsvFault::LongField,
         "a value of more than " + std::to_string(parser_->longestField) + " bytes", 0);
  return false;
}

void CsvReader::failed(CsvFault fault, std::string error, std::size_t line) {
  fault_ = fault;
  error_ = std::move(error);
  errorLine_ = line;
}

CsvTable readCsv(std::string_view text, char separator) {
  CsvTable table;
  CsvReader reader(separator, text.size(), text.size() + 1,
                   [&table](std::span<const std::string> fields, std::size_t) {
                     table.records.emplace_back(fields.begin(), fields.end());
                   });
  if (!reader.read(text) || !reader.finish()) {
    table.records.clear();
    table.error = reader.error();
    table.errorLine = reader.errorLine();
  }
  return table;
}

}  // namespace kartei
