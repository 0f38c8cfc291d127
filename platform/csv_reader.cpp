#include "platform/csv_reader.h"

#include <csv.h>

#include <algorithm>
#include <new>

namespace kartei {
namespace {

struct Collector {
  CsvTable table;
  CsvRecord record;
};

void endField(void* bytes, std::size_t length, void* data) {
  auto* collector = static_cast<Collector*>(data);
  collector->record.emplace_back(static_cast<const char*>(bytes), length);
}

void endRecord(int, void* data) {
  auto* collector = static_cast<Collector*>(data);
  collector->table.records.push_back(std::move(collector->record));
  collector->record.clear();
}

// libcsv would drop blanks and tabs at the ends of fields that are not
// quoted; in RFC 4180 they belong to the field.
int noBlanks(unsigned char) { return 0; }

// The parser's buffer, freed however the reading ends.
class Parser {
 public:
  Parser() {
    if (csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI | CSV_APPEND_NULL) != 0)
      throw std::bad_alloc();
    csv_set_space_func(&parser_, noBlanks);
  }
  ~Parser() { csv_free(&parser_); }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  csv_parser* get() { return &parser_; }

 private:
  csv_parser parser_{};
};

// Running out of memory is no fault of the text.
void failed(Parser& parser, CsvTable& table) {
  const int error = csv_error(parser.get());
  if (error == CSV_ENOMEM || error == CSV_ETOOBIG) throw std::bad_alloc();
  table.records.clear();
}

std::size_t lineAt(std::string_view text, std::size_t offset) {
  std::string_view before = text.substr(0, std::min(offset, text.size()));
  return 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
}

}  // namespace

CsvTable readCsv(std::string_view text) {
  Collector collector;
  Parser parser;
  const std::size_t parsed =
      csv_parse(parser.get(), text.data(), text.size(), endField, endRecord, &collector);
  if (parsed != text.size()) {
    failed(parser, collector.table);
    collector.table.error = "not comma-separated values (a misplaced double quote)";
    collector.table.errorLine = lineAt(text, parsed);
  } else if (csv_fini(parser.get(), endField, endRecord, &collector) != 0) {
    failed(parser, collector.table);
    collector.table.error = "the file ends inside a quoted value";
  }
  return std::move(collector.table);
}

}  // namespace kartei
