// make_bench_database: writes the databases the speed benchmark measures.
//
//   make_bench_database DIR NAME LAYOUT RECORDS CSV
//
// LAYOUT is "address" (10 fields, record length 160), "wide" (41 fields,
// record length 970) or "full" (41 fields of 99 characters, the most a
// layout holds: record length 4,059). The database DIR/NAME (.HDR, .INX, .DTA) is written
// through the program's own layers, as if its layout had been defined and
// RECORDS records added one after another; CSV gets the same records (a
// header line of the field names, then one line a record, trailing blanks
// left out) for loading into other tools. Every run writes the same bytes.
//
// Both layouts have the fields the benchmark asks for: NAME (the key, unique:
// a surname and the record's number), CITY, EMAIL (holding the record's
// number before "@") and AMOUNT#.
#include <array>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/database.h"
#include "app/layout_file.h"
#include "app/run.h"
#include "records/index_files.h"

namespace {

using kartei::ProgramState;

struct BenchField {
  std::string name;
  int length;
};

constexpr std::array<std::string_view, 40> kSurnames = {
    "Adams",  "Baker",  "Clark",   "Davis",  "Evans",     "Fischer", "Garcia", "Hughes",
    "Irwin",  "Jones",  "Keller",  "Lopez",  "Miller",    "Nolan",   "Owens",  "Parker",
    "Quinn",  "Reed",   "Smith",   "Turner", "Underwood", "Vogel",   "Walker", "Young",
    "Zimmer", "Brandt", "Cooper",  "Dixon",  "Ellis",     "Foster",  "Graham", "Hoffmann",
    "Jensen", "Kruger", "Lambert", "Morgan", "Norris",    "Olsen",   "Price",  "Roth"};
constexpr std::array<std::string_view, 12> kFirstNames = {"Anna", "Bruno", "Clara", "David",
                                                          "Emma", "Felix", "Greta", "Hans",
                                                          "Ida",  "Jakob", "Karin", "Lukas"};
constexpr std::array<std::string_view, 16> kCities = {
    "Boston",  "Chicago", "Denver",  "Houston", "Miami", "Portland", "Seattle", "Dallas",
    "Atlanta", "Phoenix", "Detroit", "Memphis", "Omaha", "Tucson",   "Fresno",  "Mesa"};
constexpr std::array<std::string_view, 8> kStreets = {"Main Street", "Oak Avenue", "Elm Road",
                                                      "Park Lane",   "Hill Drive", "Lake Street",
                                                      "Mill Road",   "Church Lane"};

std::vector<BenchField> addressLayout() {
  return {{"NAME", 20}, {"FIRST", 15}, {"STREET", 25}, {"CITY", 20}, {"ST", 2},
          {"ZIP", 10},  {"PHONE", 15}, {"EMAIL", 30},  {"QTY#", 8},  {"AMOUNT#", 15}};
}

std::vector<BenchField> wideLayout() {
  std::vector<BenchField> layout = {{"NAME", 20}, {"CITY", 20}, {"EMAIL", 30}};
  for (int f = 4; f <= 40; ++f) layout.push_back({"C" + std::to_string(f), 24});
  layout.push_back({"AMOUNT#", 12});
  return layout;
}

// The wide layout's fields, each as long as a field can be.
std::vector<BenchField> fullLayout() {
  std::vector<BenchField> layout = wideLayout();
  for (BenchField& field : layout) field.length = kartei::kMaxFieldLength;
  return layout;
}

// A small fixed generator, so that every run writes the same records.
class Numbers {
 public:
  std::uint32_t next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }
  template <std::size_t N>
  std::string_view pick(const std::array<std::string_view, N>& words) {
    return words[next() % N];
  }

 private:
  std::uint32_t state_ = 12345;
};

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// The value of one field of record r, as typed.
std::string fieldValue(const std::string& name, int r, const std::string& surname,
                       const std::string& first, Numbers& numbers) {
  const std::string number = std::to_string(r);
  if (name == "NAME") return surname + " " + number;
  if (name == "FIRST") return first;
  if (name == "STREET")
    return std::to_string(numbers.next() % 200 + 1) + " " + std::string(numbers.pick(kStreets));
  if (name == "CITY") return std::string(numbers.pick(kCities));
  if (name == "ST") return {static_cast<char>('A' + numbers.next() % 26), 'X'};
  if (name == "ZIP") return std::to_string(10000 + numbers.next() % 90000);
  if (name == "PHONE") return "555-" + std::to_string(1000 + numbers.next() % 9000);
  if (name == "EMAIL") return lowerCase(first.substr(0, 1) + surname) + number + "@example.com";
  if (name == "QTY#") return std::to_string(numbers.next() % 97 + 1);
  if (name == "AMOUNT#")
    return std::to_string(numbers.next() % 5000) + "." + std::to_string(10 + numbers.next() % 90);
  return std::string(numbers.pick(kCities)) + " " + std::to_string(numbers.next() % 1000);
}

// The values of record r in the layout's field order, as typed.
std::vector<std::string> recordValues(const std::vector<BenchField>& layout, int r,
                                      Numbers& numbers) {
  const std::string surname(numbers.pick(kSurnames));
  const std::string first(numbers.pick(kFirstNames));
  std::vector<std::string> values;
  for (const BenchField& field : layout) {
    std::string value = fieldValue(field.name, r, surname, first, numbers);
    values.push_back(value.substr(0, static_cast<std::size_t>(field.length)));
  }
  return values;
}

std::string csvItem(const std::string& value) {
  if (value.find_first_of(",\"\n\r") == std::string::npos) return value;
  std::string quoted = "\"";
  for (char c : value) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string csvLine(const std::vector<std::string>& items) {
  std::string line;
  for (std::size_t i = 0; i < items.size(); ++i) line += (i ? "," : "") + csvItem(items[i]);
  return line + "\n";
}

void setLayout(ProgramState& state, const std::vector<BenchField>& layout) {
  state.fieldCount = static_cast<int>(layout.size());
  state.recordLength = 0;
  for (int f = 1; f <= state.fieldCount; ++f) {
    const BenchField& field = layout[static_cast<std::size_t>(f - 1)];
    state.setField(f, field.name, field.length);
    state.recordLength += field.length;
  }
  state.indexEntryLength = 2 * state.fieldCount + 4;
}

// Defines the database and adds the records as ADD stores them.
void writeDatabase(ProgramState& state, const std::string& name,
                   const std::vector<BenchField>& layout, int records, std::ostream& csv) {
  state.baseName = "C:" + name;
  setLayout(state, layout);
  kartei::writeLayoutFile(state);
  kartei::openDatabase(state);
  std::vector<std::string> names;
  for (const BenchField& field : layout) names.push_back(field.name);
  csv << csvLine(names);
  Numbers numbers;
  for (int r = 1; r <= records; ++r) {
    // Never full: main allows no more records than the index can number.
    if (!kartei::pickAddSlot(state)) return;
    std::vector<std::string> values = recordValues(layout, r, numbers);
    for (int f = 1; f <= state.fieldCount; ++f) {
      state.fieldValue(f) =
          kartei::fillToLength(values[static_cast<std::size_t>(f - 1)], state.fieldLength(f));
    }
    kartei::storeRecord(state);
    csv << csvLine(values);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::cerr << "usage: make_bench_database DIR NAME address|wide|full RECORDS CSV\n";
    return kartei::kExitBadCommandLine;
  }
  const std::string directory = argv[1], name = argv[2], layoutName = argv[3];
  const int records = std::stoi(argv[4]);
  const std::map<std::string, std::vector<BenchField>> layouts = {
      {"address", addressLayout()}, {"wide", wideLayout()}, {"full", fullLayout()}};
  const auto layout = layouts.find(layoutName);
  if (layout == layouts.end() || records < 1 || records > kartei::kMaxSlots) {
    std::cerr << "make_bench_database: a layout address, wide or full, 1 to 9999 records\n";
    return kartei::kExitBadCommandLine;
  }
  std::ofstream csv(argv[5], std::ios::binary | std::ios::trunc);
  kartei::PlatformOptions options;
  options.drives[2] = directory;
  options.keysFile = "/dev/null";  // headless: nothing is typed, nothing is shown
  const int status =
      kartei::runWithPlatform("make_bench_database", options, [&](ProgramState& state) {
        writeDatabase(state, name, layout->second, records, csv);
        state.closeAllFiles();
      });
  csv.close();
  if (!csv) {
    std::cerr << "make_bench_database: cannot write " << argv[5] << "\n";
    return kartei::kExitFailure;
  }
  return status;
}
