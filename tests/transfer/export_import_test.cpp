// Export and import: the exact CSV of small databases, the refusals of an
// import and the exact bytes it stores, a database defined from a file, the
// 9,999 limit, the lock, and the round trip of a full database.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>

#include "platform/ground/failure.h"
#include "tests/app/record_database.h"
#include "tests/platform/ground/file_test_support.h"
#include "transfer/csv_reader.h"
#include "transfer/export_database.h"
#include "transfer/import_csv.h"
#include "transfer/transfer_modes.h"

namespace kartei::testing {
namespace {

// The limits here are what the cases play on: an 11-letter NAME is one too long for the 10,
// "12.50" fills the 5 of QTY# to the last character, and the "#" at the end of QTY# is what brings
// the numeric rule to its values.
const TestLayout kStock = {{"NAME", 10}, {"QTY#", 5}, {"NOTE", 8}};

// On the system's disk, where the files to import and export lie.
class TransferTest : public RecordDatabaseTest {
 protected:
  TransferTest() : RecordDatabaseTest(DiskKind::SystemDirectory) {}
  // Reads whatever database state() has open, so openDatabase must come first. Unlike the import
  // helpers it does not restart, as that would put a fresh state in place of the open one.
  std::string exportedCsv() { return csvExport(state()); }

  // Imports `csv` into C:STOCK (or `base`) in a fresh program state.
  ImportOutcome importText(const std::string& csv, bool define = false,
                           const std::string& base = kBase) {
    // Apart from define, the request stays at its defaults: no separator asked for, no columns
    // chosen and no lengths given.
    ImportRequest request;
    request.define = define;
    return importAsked(csv, request, base);
  }
  ImportOutcome importAsked(const std::string& csv, const ImportRequest& request,
                            const std::string& base = kBase) {
    // The restart comes before the base name is set, because the name belongs to the state that
    // the restart replaces. The files on the disk outlast it, so a test can import twice in a row
    // and the second import finds what the first one stored.
    restart();
    state().baseName = base;
    return importCsv(state(), csv, request);
  }

  // Keeps the order of the refusals, so a comparison with an expected list fails on a missing, an
  // extra or a misplaced refusal as well as on a wrong word.
  static std::vector<std::string> refusalTexts(const ImportOutcome& outcome) {
    std::vector<std::string> texts;
    for (const ImportRefusal& refusal : outcome.refusals) texts.push_back(refusal.text());
    return texts;
  }
};

TEST_F(TransferTest, CsvExportOfSmallDatabases) {
  struct Case {
    const char* what;
    // A slot's number is its place in this list, counted from 1. Each entry gives the values in
    // field order, then the number of its data record, then true if the entry is free; left out,
    // the entry is in use.
    std::vector<TestSlot> slots;
    std::string csv;
  };
  const std::string header = "NAME,QTY#,NOTE\r\n";
  // In the slot order case, slot 1 points to data record 3, slot 2 is free and slot 3 points to
  // record 2, so C comes before A although A's record lies first in the data file. "Stra\xE1" and
  // "e" are two literals because a hex escape takes in every hex digit that follows it, and "e" is
  // one.
  const std::vector<Case> cases = {
      {"no records: the header alone", {}, header},
      {"values as stored less their trailing blanks; numbers as typed",
       {{{"BOLT", "12.50", " big"}, 1}, {{"NUT", " 7", ""}, 2}},
       header + "BOLT,12.50, big\r\nNUT, 7,\r\n"},
      {"a comma or a double quote puts the value in quotes, its quotes doubled",
       {{{"Smith, J.", "1", "say \"hi\""}, 1}, {{"\"Q\"", "2", "a\"b"}, 2}},
       header + "\"Smith, J.\",1,\"say \"\"hi\"\"\"\r\n\"\"\"Q\"\"\",2,\"a\"\"b\"\r\n"},
      {"slot order, not data record order; free entries left out",
       {{{"C", "3", ""}, 3}, {{"GONE", "9", ""}, 1, true}, {{"A", "1", ""}, 2}},
       header + "C,3,\r\nA,1,\r\n"},
      {"each byte as its code page 437 glyph in UTF-8",
       {{{"M\x81ller", "1", "Zo\x89"}, 1},
        {{"Stra\xE1"
          "e",
          "2", "caf\x82"},
         2}},
       header + "M\u00fcller,1,Zo\u00eb\r\nStra\u00dfe,2,caf\u00e9\r\n"},
      {"codes 13 and 10 are glyphs, not line ends, and need no quotes",
       {{{"A\rB\nC", "1", "\x01"}, 1}},
       header + "A\u266aB\u25d9C,1,\u263a\r\n"},
      {"a blank first field (ADD takes one) keeps one blank, so that it imports again",
       {{{" ", "1", ""}, 1}},
       header + " ,1,\r\n"},
  };
  for (const Case& c : cases) {
    // Each case writes its database anew under the same name, so nothing of the case before it can
    // show in the export.
    openDatabase(kStock, c.slots);
    EXPECT_EQ(exportedCsv(), c.csv) << c.what;
  }
}

TEST_F(TransferTest, AnIndexInAnotherOrderExportsInSlotOrderOverManyPieces) {
  // Data records in a shuffled order, in runs of four neighbours, over more
  // records than one piece of the data file holds; every seventh slot free.
  constexpr int kSlots = 6000;
  // Must divide kSlots, so that the 6000 records fall into 1500 whole runs and the shuffle below
  // reaches every record exactly once.
  constexpr int kRun = 4;
  std::vector<TestSlot> slots;
  std::string csv = "NAME,QTY#,NOTE\r\n";
  for (int s = 1; s <= kSlots; ++s) {
    // Evaluated from left to right: the run's number, times 7919, modulo 1500. As 7919 and 1500
    // have no common factor, the runs 0 to 1499 are permuted and no data record is used twice.
    // Slots 5 to 8 are run 1, which goes to run 7919 % 1500 = 419.
    const int run = (s - 1) / kRun * 7919 % (kSlots / kRun);
    // Back to numbers from 1, keeping the place within the run: slot 5 gets record 419 * 4 + 0 + 1
    // = 1677, slot 6 gets 1678.
    const int record = run * kRun + (s - 1) % kRun + 1;
    // The name carries the record's number and QTY# the slot's, so a row that pairs a slot with
    // the wrong data record differs from the expected text.
    const std::string name = "N" + std::to_string(record);
    const bool free = s % 7 == 0;
    slots.push_back({{name, std::to_string(s), ""}, record, free});
    // A free slot still has a data record of its own but adds no row: 857 of the 6000 slots are
    // free, which leaves 5143 rows. The comma at the end stands before the empty NOTE.
    if (!free) csv += name + "," + std::to_string(s) + ",\r\n";
  }
  openDatabase(kStock, slots);
  EXPECT_TRUE(exportedCsv() == csv) << "compared whole, and not printed: it is large";
}

// An import is all or nothing: one refused value keeps back the good rows too. In the case of the
// numbers, rows 3 to 5 are acceptable and still not stored, because rows 2 and 6 are refused.
TEST_F(TransferTest, ImportRefusalsWriteNothing) {
  const std::vector<TestSlot> slots = {{{"BOLT", "5", ""}, 1}};
  struct Case {
    const char* what;
    std::string csv;
    std::vector<std::string> refusals;
  };
  const std::vector<Case> cases = {
      {"a column that names no field",
       "NAME,COLOUR\r\nA,red\r\n",
       {"row 1, column 2 (COLOUR): no field of C:STOCK has this name"}},
      {"names match exactly, the nearest named",
       "name\r\nA\r\n",
       {"row 1, column 1 (name): no field of C:STOCK has this name; did you mean NAME? (names "
        "match letter for letter)",
        "row 1: no column names the first field, NAME, without which no record can be stored"}},
      {"two columns of one name",
       "NAME,QTY#,NAME\r\nA,1,B\r\n",
       {"row 1, column 3 (NAME): the name of column 1 again"}},
      {"no column for the first field",
       "QTY#\r\n1\r\n",
       {"row 1: no column names the first field, NAME, without which no record can be stored"}},
      {"a value longer than its field",
       "NAME\r\nABCDEFGHIJK\r\n",
       {"row 2, column 1 (NAME): 11 characters, more than the field's 10"}},
      {"a letter beyond ASCII is one character",
       "NAME\r\n\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\r\n",
       {"row 2, column 1 (NAME): 11 characters, more than the field's 10"}},
      {"numbers by the numeric field's rule",
       "NAME,QTY#\r\nA,12a\r\nB,1 200\r\nC,-.5\r\nD,\r\nE,1e3\r\n",
       {"row 2, column 2 (QTY#): not a number: \"12a\" (digits, \"-\", \".\", \"+\" and blanks)",
        "row 6, column 2 (QTY#): not a number: \"1e3\" (digits, \"-\", \".\", \"+\" and "
        "blanks)"}},
      {"a character outside code page 437",
       "NAME,NOTE\r\nA,5 \u20ac\r\n",
       {"row 2, column 2 (NOTE): the character U+20AC (\u20ac) has no code page 437 code"}},
      {"a line end inside quotes stays in the value, which cannot hold it",
       "NAME,NOTE\r\nA,\"two\r\nlines\"\r\nB,x\r\n",
       {"row 2, column 2 (NOTE): the value holds a line break, but a field holds one line "
        "(--join-lines joins its lines with a blank)"}},
      {"the first field empty, or beginning with / or \\",
       "NAME,NOTE\r\n,x\r\n/A,x\r\n\\B,x\r\n C,x\r\n",
       {"row 2, column 1 (NAME): the first field is empty",
        "row 3, column 1 (NAME): the first field begins with \"/\", which would mark the record as "
        "deleted or as the end of the index",
        "row 4, column 1 (NAME): the first field begins with \"\\\", which would mark the record "
        "as "
        "deleted or as the end of the index"}},
      {"a row of another length than the header",
       "NAME,NOTE\r\nA\r\nB,x,y\r\n",
       {"row 2: 1 value, but the header names 2 columns",
        "row 3: 3 values, but the header names 2 columns"}},
      {"not UTF-8, the encodings that read it named, refused once for every such value",
       "NAME\r\nM\xfcller\r\nA\r\nZo\xeb\r\n",
       {"row 2, column 1 (NAME): not UTF-8 text: \"M\\xFCller\"; --encoding windows-1252 or "
        "latin-1 reads it as \"M\u00fcller\", --encoding cp437 as \"M\u207fller\"; and 1 more "
        "value like it"}},
      {"a quote inside a value that is not quoted",
       "NAME\r\nA\"B\r\n",
       {"line 2: not comma-separated values (a misplaced double quote)"}},
      {"a quote never closed", "NAME\r\n\"AB\r\n", {"the file ends inside a quoted value"}},
      {"an empty file", "", {"the file has no header row naming the fields"}},
      {"a value longer than any field, where reading stops",
       "NAME\r\nA\r\n" + std::string(70000, 'x') + "\r\nB\r\n",
       {"row 3: a value of more than 65536 bytes, longer than any field can hold; the file was "
        "read no further"}},
      {"more columns than an import reads",
       std::string(1024, ',') + "\r\n",
       {"row 1: 1025 columns, more than the 1024 an import reads"}},
      {"a row of many more values than the header names",
       "NAME\r\n" + std::string(100, ',') + "\r\n",
       {"row 2: 101 values, but the header names 1 column"}},
  };
  for (const Case& c : cases) {
    writeDatabase(kStock, slots);
    // The bytes are taken after the database is written and before the import, so the comparisons
    // below show that a refused import leaves both files exactly as they were.
    const std::string index = indexFileBytes();
    const std::string data = dataFileBytes();
    const ImportOutcome outcome = importText(c.csv);
    EXPECT_EQ(refusalTexts(outcome), c.refusals) << c.what;
    EXPECT_TRUE(outcome.slots.empty()) << c.what;
    EXPECT_EQ(indexFileBytes(), index) << c.what;
    EXPECT_EQ(dataFileBytes(), data) << c.what;
  }
}

TEST_F(TransferTest, ImportStoresAsAddDoesFreeEntriesFirst) {
  // Slot 2 is free and keeps data record 2, so the first imported row has an entry to take over
  // before the index has to grow.
  writeDatabase(kStock, {{{"A", "1", ""}, 1}, {{"B", "2", ""}, 2, true}, {{"C", "3", ""}, 3}});
  // Columns in another order than the fields, NOTE left out (blank), quotes,
  // commas, empty values and the letters beyond ASCII.
  const ImportOutcome outcome =
      importText("QTY#,NAME\r\n 12.5,\"M\u00fcller, J.\"\r\n,\"say \"\"\u00df\"\"\"\r\n-3,Z\r\n");
  EXPECT_TRUE(outcome.refusals.empty());
  // In the order of the rows: the first takes the free slot 2, the other two go on after slot 3.
  EXPECT_EQ(outcome.slots, (std::vector<int>{2, 4, 5}));
  EXPECT_EQ(slotsText(outcome.slots), "slots 2, 4 and 5");
  // The database as if it had been written whole, against which the files are compared byte for
  // byte. The reused slot 2 points to its old data record 2, the new slots 4 and 5 to new records
  // of the same numbers. "M\x81ller, J." fills the 10 characters of NAME, and the blank before
  // 12.5 is kept.
  const std::vector<TestSlot> expected = {{{"A", "1", ""}, 1},
                                          {{"M\x81ller, J.", " 12.5", ""}, 2},
                                          {{"C", "3", ""}, 3},
                                          {{"say \"\xE1\"", "", ""}, 4},
                                          {{"Z", "-3", ""}, 5}};
  EXPECT_EQ(indexFileBytes(), indexBytes(expected));
  EXPECT_EQ(dataFileBytes(), dataBytes(expected));
}

TEST_F(TransferTest, DefineFromTheFileWritesWhatTheDialogueWrites) {
  const ImportOutcome outcome =
      // A byte order mark, line ends of either kind, a line with nothing on
      // it (no row) and no line end after the last row.
      importText("\xEF\xBB\xBFNAME,QTY#\r\nBOLT,12.50\nWASHER, 7\r\n\r\nNUT,", true, "C:PARTS");
  EXPECT_TRUE(outcome.refusals.empty());
  // Neighbouring slots are told as a range, where the gap in 2, 4 and 5 above makes a list. Three
  // slots also show that the blank line made no record and that the last row counts without a line
  // end.
  EXPECT_EQ(slotsText(outcome.slots), "slots 1 to 3");
  // NAME gets 6 from WASHER and QTY# gets 5 from "12.50", each longer than the name of its field.
  EXPECT_EQ(fileBytes("PARTS.HDR"), textFileBytes("NAME\r\n 6 \r\nQTY#\r\n 5 \r\n"));
  // No database was written through the fixture here, so the layout by which the expected bytes
  // are built has to be set by hand to the one the import should have derived.
  layout_ = {{"NAME", 6}, {"QTY#", 5}};
  const std::vector<TestSlot> expected = {
      {{"BOLT", "12.50"}, 1}, {{"WASHER", " 7"}, 2}, {{"NUT", ""}, 3}};
  EXPECT_EQ(fileBytes("PARTS.INX"), indexBytes(expected));
  EXPECT_EQ(fileBytes("PARTS.DTA"), dataBytes(expected));
}

TEST_F(TransferTest, DefineRefusesWhatTheDialogueWouldNot) {
  std::string wide;
  // Builds F1,F2 and so on to F42: one column more than a database can have, each with a name that
  // would do for a field, so that the number of columns is the one thing to refuse.
  for (int c = 1; c <= 42; ++c) wide += (c > 1 ? ",F" : "F") + std::to_string(c);
  struct Case {
    const char* what;
    std::string csv;
    std::vector<std::string> refusals;
  };
  const std::string nameRule =
      "not a field name: 1 to 12 characters from the blank to \"z\", no comma or double quote, "
      "no blank at either end";
  // The names are judged from the header alone: the second case has no rows and is refused all the
  // same. Several bad names share one refusal that lists their columns, while a single one is told
  // by its row and column.
  const std::vector<Case> cases = {
      {"names the dialogue refuses, listed once",
       "NAME,\" LEAD\",\"a,b\",,THIRTEEN-LONG,TAIL \r\nA,,,,,\r\n",
       {"row 1: columns 2 ( LEAD), 3 (a,b), 4 (), 5 (THIRTEEN-LONG) and 6 (TAIL ): no field "
        "names; a field name has 1 to 12 characters from the blank to \"z\", no comma or double "
        "quote, no blank at either end"}},
      {"one such name", "NAME,THIRTEEN-LONG\r\n", {"row 1, column 2 (THIRTEEN-LONG): " + nameRule}},
      {"more fields than a database has",
       wide + "\r\n",
       {"row 1: 42 columns, more than the 41 fields a database can have"}},
      {"a value longer than a field can be",
       "NAME\r\n" + std::string(100, 'x') + "\r\n",
       {"row 2, column 1 (NAME): 100 characters, more than the field's 99"}},
      {"the rows are checked as for a defined database",
       "NAME,N#\r\nA,x\r\n",
       {"row 2, column 2 (N#): not a number: \"x\" (digits, \"-\", \".\", \"+\" and blanks)"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refusalTexts(importText(c.csv, true, "C:NEW")), c.refusals) << c.what;
    // With no definition left behind, C:NEW stays undefined and the next case can define it again.
    // The accepted import after the loop must therefore come last.
    EXPECT_FALSE(fileExists("NEW.HDR")) << c.what;
    EXPECT_FALSE(fileExists("NEW.INX")) << c.what;
  }
  // 41 fields are as many as the dialogue takes.
  std::string most = wide.substr(0, wide.rfind(','));
  // The last comma is the one before F42, so this header ends with F41. It has no rows, which is
  // enough to define a database.
  EXPECT_TRUE(importText(most + "\r\n", true, "C:NEW").refusals.empty());
  EXPECT_EQ(state().fieldCount, 41);
}

// The separator asked for, or the one a plain first line shows, and the
// refusals that another separator would explain, which name the option.
TEST_F(TransferTest, ValuesSeparatedByAComma_ASemicolonOrATab) {
  struct Case {
    const char* what;
    std::string csv;
    // Empty means that the import is to judge by the first line itself.
    std::optional<char> asked;
    std::vector<std::string> refusals;
    char separator;
    // True when the first line settled the separator; false when it was asked for or when the
    // import fell back on commas.
    bool shown;
  };
  // Added to the first refusal alone where another separator might explain it; a refusal that
  // follows it stays as it is.
  const std::string semicolonHint =
      "; the first line holds \";\": --separator ';' reads values separated by \";\"";
  // One line decides: "NAME" above "A;x" shows no separator, and A;x is stored as a NAME. Blank
  // lines are passed over to reach it. A comma outside quotes, or a semicolon and a tab together,
  // fall back on commas. A separator asked for is kept even where the line shows another, and the
  // refusal then names the other one.
  const std::vector<Case> cases = {
      {"a semicolon shown", "NAME;NOTE\r\nA;x, y\r\n", {}, {}, ';', true},
      {"a tab shown, after a byte order mark",
       "\xEF\xBB\xBFNAME\tNOTE\r\nA\tx; y\r\n",
       {},
       {},
       '\t',
       true},
      {"one column shows nothing", "NAME\r\nA;x\r\n", {}, {}, ',', false},
      {"a comma in the first line: commas",
       "NAME;NOTE, a\"b\"\r\nA;x\r\n",
       {},
       {"line 1: not comma-separated values (a misplaced double quote)" + semicolonHint},
       ',',
       false},
      {"blank lines before the header", "\r\n\r\nNAME;NOTE\r\nA;x\r\n", {}, {}, ';', true},
      {"a comma in double quotes is a value's",
       "\"NAME\";NOTE\r\n\"A, B\";x\r\n",
       {},
       {},
       ';',
       true},
      {"both a semicolon and a tab: commas",
       "NAME;NOTE\tQTY#\r\n",
       {},
       {"row 1, column 1 (NAME;NOTE\tQTY#): the character U+0009 has no code page 437 code" +
        semicolonHint},
       ',',
       false},
      {"a semicolon asked for", "NAME;NOTE\r\nA;x\r\n", ';', {}, ';', false},
      {"commas asked for where the line shows a semicolon",
       "NAME;NOTE\r\nA;x\r\n",
       ',',
       {"row 1, column 1 (NAME;NOTE): no field of C:STOCK has this name" + semicolonHint,
        "row 1: no column names the first field, NAME, without which no record can be stored"},
       ',',
       false},
      {"a semicolon asked for in a file of commas",
       "NAME,NOTE\r\nA,x\r\n",
       ';',
       {"row 1, column 1 (NAME,NOTE): no field of C:STOCK has this name; the first line holds "
        "\",\": --separator ',' reads comma-separated values",
        "row 1: no column names the first field, NAME, without which no record can be stored"},
       ';',
       false},
  };
  for (const Case& c : cases) {
    writeDatabase(kStock, {});
    const std::string data = dataFileBytes();
    ImportRequest request;
    request.separator = c.asked;
    const ImportOutcome outcome = importAsked(c.csv, request);
    EXPECT_EQ(refusalTexts(outcome), c.refusals) << c.what;
    EXPECT_EQ(outcome.separator, c.separator) << c.what;
    EXPECT_EQ(outcome.separatorShown, c.shown) << c.what;
    // An accepted case adds a record, so its data file does change; the bytes stored are checked
    // once, after the loop.
    if (!c.refusals.empty()) {
      EXPECT_EQ(dataFileBytes(), data) << c.what;
    }
  }
  // The values of the tab-separated file, as stored.
  writeDatabase(kStock, {});
  EXPECT_TRUE(importText("NAME\tNOTE\r\n\"A;B\"\tx, y\r\n").refusals.empty());
  // The comma and the semicolon are plain characters once the tab separates. QTY#, which no column
  // names, is stored blank between the two values.
  EXPECT_EQ(dataFileBytes(), dataBytes({{{"A;B", "", "x, y"}, 1}}));
}

// --columns takes columns by name or number, in that order, and --as names
// the field a column fills; what the header does not answer is refused,
// and a header refused for its names ends with the arguments that take it.
TEST_F(TransferTest, ColumnsChosenByNameOrNumberAndNamed) {
  struct Case {
    const char* what;
    // First the columns to take, by name or by number from 1, then the pairs of --as: a column and
    // the field it fills. An empty first list takes every column.
    ColumnRequest columns;
    std::vector<std::string> refusals;
    std::vector<std::string> stored;  // the record added, when it is
    // Empty unless a case gives it, so a case that leaves it out also asserts that no arguments
    // are suggested.
    std::vector<std::string> suggestion = {};
  };
  // Made to be awkward: id is the name of columns 1 and 5, qty and remark match no field by name,
  // and NAME alone does, as column 3.
  const std::string csv = "id,qty,NAME,remark,id\r\n1,5,BOLT,big,9\r\n";
  // A column is looked up before it is compared, so NAME and 3 count as the same column given
  // twice, and qty and 2 as one column with two names. A suggestion keeps what can be used:
  // without --columns it takes qty and NAME and drops both id columns and remark, and for QTX# it
  // puts in the nearest field, QTY#.
  const std::vector<Case> cases = {
      {"names and numbers, each column filling the field --as gives it",
       {{"NAME", "2", "remark"}, {{"2", "QTY#"}, {"remark", "NOTE"}}},
       {},
       {"BOLT", "5", "big"}},
      {"one column", {{"3"}, {}}, {}, {"BOLT", "", ""}},
      {"every column, those naming no field refused, the line that takes the rest suggested",
       {{}, {{"qty", "QTY#"}}},
       {"row 1: 5 columns, more than the 3 fields of C:STOCK"},
       {},
       {"--columns", "qty,NAME", "--as", "qty=QTY#"}},
      {"a number beyond the columns",
       {{"NAME", "6"}, {}},
       {"--columns 6: the file has 5 columns"},
       {}},
      {"a name no column has",
       {{"PRICE"}, {}},
       {"--columns PRICE: no column of the file has this name"},
       {}},
      {"a name two columns have",
       {{"id"}, {}},
       {"--columns id: columns 1 and 5 have this name; give its number"},
       {}},
      {"a column twice", {{"NAME", "3"}, {}}, {"--columns: column 3 (NAME) is given twice"}, {}},
      {"--as of a column not taken",
       {{"NAME"}, {{"2", "QTY#"}}},
       {"--as 2=QTY#: column 2 (qty) is not among those of --columns"},
       {}},
      {"two names for a column",
       {{"NAME", "qty"}, {{"qty", "QTY#"}, {"2", "NOTE"}}},
       {"--as 2=NOTE: column 2 (qty) has a name of --as already"},
       {}},
      {"--as a name no field has",
       {{"NAME", "qty"}, {{"qty", "QTX#"}}},
       {"row 1, column 2 (qty): no field of C:STOCK has the name QTX#; did you mean QTY#? (names "
        "match letter for letter)"},
       {},
       {"--columns", "NAME,qty", "--as", "qty=QTY#"}},
  };
  for (const Case& c : cases) {
    writeDatabase(kStock, {});
    const std::string data = dataFileBytes();
    ImportRequest request;
    request.columns = c.columns;
    const ImportOutcome outcome = importAsked(csv, request);
    EXPECT_EQ(refusalTexts(outcome), c.refusals) << c.what;
    EXPECT_EQ(outcome.suggestion, c.suggestion) << c.what;
    // Either nothing was added or exactly one record, which lands in data record 1 because the
    // database starts empty. Fields that no column fills are expected blank.
    EXPECT_EQ(dataFileBytes(), c.stored.empty() ? data : dataBytes({{c.stored, 1}})) << c.what;
  }
}

// With --define, the fields are the columns taken, in their order, named
// as --as says; names that can be no field's are answered by short ones.
TEST_F(TransferTest, ShortNamesForTheFieldsOfColumnsThatCannotNameThem) {
  struct Case {
    const char* what;
    std::string csv;
    std::vector<std::string> suggestion;
  };
  // acquisition_cost holds 1.5 and an empty value, so it is a column of numbers: eleven letters
  // and the "#" make the twelve. Twelve characters of "description of item" would end in a blank,
  // which no field name may, so DESCRIPTION has eleven. MEASUREMENT is a column's own name and is
  // kept, so the two cut to the same letters get 2 and 3 in place of their last character. The
  // column a,b is given by its number.
  const std::vector<Case> cases = {
      {"cut to twelve, a column of numbers given a \"#\", one kept that has one",
       "acquisition_cost,description of item,count#\r\n1.5,a,\r\n,b,2\r\n",
       {"--as", "acquisition_cost=ACQUISITION#", "--as", "description of item=DESCRIPTION"}},
      {"unique whatever the case of their letters, and unlike the names kept",
       "M\u00fcnchen Stadt,measurement_1,measurement_2,MEASUREMENT,\"a,b\"\r\nx,y,z,w,v\r\n",
       {"--as", "M\u00fcnchen Stadt=MUNCHEN_STAD", "--as", "measurement_1=MEASUREMENT2", "--as",
        "measurement_2=MEASUREMENT3", "--as", "5=A_B"}},
  };
  for (const Case& c : cases) {
    const ImportOutcome outcome = importText(c.csv, true, "C:NEW");
    EXPECT_FALSE(outcome.refusals.empty()) << c.what;
    EXPECT_EQ(outcome.suggestion, c.suggestion) << c.what;
    // The short names are a suggestion and not applied: the import is refused and defines nothing
    // until it is asked again with them.
    EXPECT_FALSE(fileExists("NEW.HDR")) << c.what;
  }
}

TEST_F(TransferTest, TheExportSeparatesByTheSeparatorAskedFor) {
  // One open database serves both exports, which must differ in their separators and in nothing
  // else. B has two blank fields, so its row ends with two separators.
  openDatabase(kStock, {{{"A;1", "2", "x, \"y\""}, 1}, {{"B", "", ""}, 2}});
  EXPECT_EQ(csvExport(state(), ';'), "NAME;QTY#;NOTE\r\n\"A;1\";2;\"x, \"\"y\"\"\"\r\nB;;\r\n");
  // A value that holds any separator is quoted, so that the file shows its own plainly.
  EXPECT_EQ(csvExport(state(), '\t'),
            "NAME\tQTY#\tNOTE\r\n\"A;1\"\t2\t\"x, \"\"y\"\"\"\r\nB\t\t\r\n");
}

// A field defined from a file is as long as its name or its longest value,
// whichever is longer, unless --length gives its length.
TEST_F(TransferTest, DefinedLengthsHoldTheNameOrWhatIsAsked) {
  struct Case {
    const char* what;
    std::vector<FieldLength> lengths;
    // Empty where the case is refused and no definition may be written.
    std::string layout;  // the .HDR's text
    std::vector<std::string> refusals;
  };
  // MUELLER makes NAME 7 long. BALANCE# has 8 characters, more than the 5 of "12.50", so the name
  // decides there, and NOTE, empty in both rows, gets the 4 of its name.
  const std::string csv = "NAME,BALANCE#,NOTE\r\nMUELLER,7,\r\nAL,12.50,\r\n";
  // The lengths may be asked for in any order; the definition keeps the order of the columns. A
  // length too short for a value refuses the import and does not cut the value.
  const std::vector<Case> cases = {
      {"no length asked", {}, "NAME\r\n 7 \r\nBALANCE#\r\n 8 \r\nNOTE\r\n 4 \r\n", {}},
      {"room to grow",
       {{"NOTE", 60}, {"NAME", 20}},
       "NAME\r\n 20 \r\nBALANCE#\r\n 8 \r\nNOTE\r\n 60 \r\n",
       {}},
      {"a length that cuts a value",
       {{"NAME", 5}},
       "",
       {"row 2, column 1 (NAME): 7 characters, more than the field's 5"}},
      {"a field the file does not have",
       {{"CITY", 9}},
       "",
       {"--length CITY=9: no column of the file names this field"}},
  };
  for (const Case& c : cases) {
    // An accepted case leaves C:NEW defined, and --length is refused for a defined database, so
    // the files go before each case. Removing a file that is not there is no error.
    std::filesystem::remove(directory() / "NEW.HDR");
    std::filesystem::remove(directory() / "NEW.INX");
    std::filesystem::remove(directory() / "NEW.DTA");
    ImportRequest request;
    request.define = true;
    request.lengths = c.lengths;
    EXPECT_EQ(refusalTexts(importAsked(csv, request, "C:NEW")), c.refusals) << c.what;
    if (c.layout.empty()) {
      EXPECT_FALSE(fileExists("NEW.HDR")) << c.what;
    } else {
      EXPECT_EQ(fileBytes("NEW.HDR"), textFileBytes(c.layout)) << c.what;
    }
  }
  // A database defined already keeps its lengths.
  ASSERT_TRUE(importText(csv, true, "C:NEW").refusals.empty());
  ImportRequest request;
  request.define = true;
  request.lengths = {{"NAME", 30}};
  EXPECT_EQ(refusalTexts(importAsked(csv, request, "C:NEW")),
            (std::vector<std::string>{"C:NEW is defined already: --length gives the lengths of a "
                                      "database that --define defines"}));
}

TEST_F(TransferTest, AnUndefinedDatabaseNeedsDefine) {
  restart();
  state().baseName = "C:NEW";
  // A missing definition is a failure that is thrown, not one of the refusals of the outcome, so
  // the import is called inside failureOf.
  EXPECT_EQ(failureOf([&] { importCsv(state(), "NAME\r\nA\r\n", ImportRequest{}); }),
            FailureKind::FileNotFound);
  EXPECT_FALSE(fileExists("NEW.DTA"));
}

TEST_F(TransferTest, NoMoreRowsThanTheDatabaseHasRoomFor) {
  std::vector<TestSlot> slots;
  // Slots 1 to 9998 exist and slot 5 is free, which leaves room for two records: the free entry
  // and the one slot up to 9999.
  for (int s = 1; s <= 9998; ++s) slots.push_back({{"R" + std::to_string(s), "", ""}, s, s == 5});
  writeDatabase(kStock, slots);
  // Reading stops at the first row too many.
  EXPECT_EQ(refusalTexts(importText("NAME\r\nX\r\nY\r\nZ\r\n/\r\n")),
            (std::vector<std::string>{"row 4: C:STOCK has room for only 2 more records (9999 at "
                                      "most); the file was read no further"}));
  // The refused import took up no room, so two rows still fit: the free slot 5 is filled first,
  // then 9999 is added. The database is now full. A header without rows is accepted even so, and
  // one more row is refused with room for 0.
  const ImportOutcome outcome = importText("NAME\r\nX\r\nY\r\n");
  EXPECT_EQ(outcome.slots, (std::vector<int>{5, 9999}));
  EXPECT_TRUE(importText("NAME\r\n").refusals.empty());
  EXPECT_EQ(refusalTexts(importText("NAME\r\nW\r\n")),
            (std::vector<std::string>{"row 2: C:STOCK has room for only 0 more records (9999 at "
                                      "most); the file was read no further"}));
}

TEST_F(TransferTest, TheToolListsTwentyRefusalsThenACount) {
  writeDatabase(kStock, {});
  std::string csv = "NAME\r\n";
  // 25 rows from /0 to /24, which are rows 2 to 26 of the file, each with one refusal for its
  // first character.
  for (int r = 0; r < 25; ++r) csv += "/" + std::to_string(r) + "\r\n";
  writeFile("IN.CSV", csv);
  restart();
  state().baseName = kBase;
  MessageWriter out;
  MessageWriter err;
  TransferOptions options;
  options.file = (directory() / "IN.CSV").string();
  EXPECT_EQ(importJob(state(), options, out, err), 1);
  EXPECT_EQ(out.text(), "");
  std::vector<std::string> lines;
  std::istringstream errLines(err.text());
  for (std::string line; std::getline(errLines, line);) lines.push_back(line);
  // Twenty refusals, the count of the rest and the closing line. An ASSERT, because the lines are
  // read by index below. The refusals begin at row 2, so the twentieth, lines[19], is that of row
  // 21.
  ASSERT_EQ(lines.size(), 22u);
  EXPECT_TRUE(
      lines[19].starts_with("kartei: row 21, column 1 (NAME): the first field begins with"));
  EXPECT_EQ(lines[20], "kartei: and 5 more");
  EXPECT_EQ(lines[21], "kartei: nothing imported into C:STOCK");
}

TEST_F(TransferTest, ExportAndImportWaitForNoLock) {
  writeDatabase(kStock, {{{"A", "1", ""}, 1}});
  // Stands for a second run of the program: a disk of its own over the same file system and
  // directory, so that C:STOCK means the same files to both.
  Disk otherRun(state().platform.disk.fileSystem(),
                {directory(), directory(), directory(), directory()}, directory());
  // Held until the end of the test, so both the import and the export meet a locked database. Were
  // it released earlier, they would go through.
  DatabaseLock held = otherRun.lockDatabase(kBase);
  restart();
  state().baseName = kBase;
  EXPECT_EQ(failureOf([&] { importCsv(state(), "NAME\r\nB\r\n", ImportRequest{}); }),
            FailureKind::DatabaseInUse);
  restart();
  state().baseName = kBase;
  MessageWriter out;
  TransferOptions options;
  options.file = (directory() / "OUT.CSV").string();
  EXPECT_EQ(failureOf([&] { exportJob(state(), options, out); }), FailureKind::DatabaseInUse);
  // An export that cannot lock the database leaves no file behind, not even an empty one.
  EXPECT_FALSE(fileExists("OUT.CSV"));
}

// A full database with every field filled in some record (so that the
// definition from the file gives the same lengths), commas, quotes and the
// letters beyond ASCII: exported and imported with --define, the copy has
// the same files byte for byte.
TEST_F(TransferTest, RoundTripOfAFullDatabase) {
  const TestLayout layout = {{"NAME", 11}, {"CITY", 8}, {"QTY#", 7}, {"ACC", 3}};
  const std::vector<std::string> cities = {"Z\x81rich", "K\x94ln, DE", "say \"a\"", "Malm\x94"};
  std::vector<TestSlot> slots;
  for (int s = 1; s <= 9999; ++s) {
    // Slot s points to data record s, because an import into a new database numbers its records
    // that way. In another order the CSV would still be right, but the copy's files would differ
    // from these.
    slots.push_back({{"Stra\xE1"
                      "e " +
                          std::to_string(s),
                      cities[static_cast<std::size_t>(s % 4)],
                      std::to_string(s * 7 % 100000) + (s % 3 == 0 ? ".5" : ""),
                      s % 5 == 0 ? ""
                                 : "\x82"
                                   "t\x82"},
                     s});
  }
  writeDatabase(layout, slots);
  restart();
  state().baseName = kBase;
  openDatabase(layout, slots);
  const std::string csv = exportedCsv();
  const ImportOutcome outcome = importText(csv, true, "C:COPY");
  // The message is evaluated only when the assertion fails, which is when there is a first refusal
  // to take; front() of an empty list would be undefined.
  ASSERT_TRUE(outcome.refusals.empty()) << outcome.refusals.front().text();
  EXPECT_EQ(outcome.slots.size(), 9999u);
  EXPECT_EQ(fileBytes("COPY.HDR"), fileBytes("STOCK.HDR"));
  // Compared whole, and not printed: they are large.
  EXPECT_TRUE(fileBytes("COPY.INX") == fileBytes("STOCK.INX"));
  EXPECT_TRUE(fileBytes("COPY.DTA") == fileBytes("STOCK.DTA"));
  // The rows, held in a file beside the database on the way, are gone.
  for (const std::string& name : namesIn(directory()))
    EXPECT_NE(name.rfind(".COPY.DTA.", 0), 0u) << name;
}

}  // namespace
}  // namespace kartei::testing
