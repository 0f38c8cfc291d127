// The built program's --export and --import: the command line, standard
// output, the SQLite file read back with the sqlite3 shell, and a database
// that another run has open.
#include <gtest/gtest.h>

#include "tests/app/program_binary.h"
#include "tests/app/record_database.h"
#include "tests/app/stock_keys.h"
#include "transfer/csv_reader.h"

namespace kartei::testing {
namespace {

// The lengths are the most characters each field holds. QTY# is the numeric field: an export to
// SQLite makes it a NUMERIC column and the others TEXT, and an import refuses a value in it that
// is not a number.
const TestLayout kStock = {{"NAME", 12}, {"QTY#", 6}, {"NOTE", 10}};
// Four slots, of which the second is marked as deleted. The exports leave that one out, and an
// import fills it before it appends after slot 4. The bytes \x81, \xE1 and \x89 are code page 437
// for the accented letters and the sharp s that kCsv spells in UTF-8. The literal is split after
// \xE1 because the "e" that follows would otherwise be read as one more hex digit.
const std::vector<TestSlot> kSlots = {
    {{"Smith, J.", "12.5", "say \"hi\""}, 1},
    {{"GONE", "1", ""}, 2, true},
    {{"M\x81ller", "-3",
      "Stra\xE1"
      "e"},
     3},
    {{"Zo\x89", "", ""}, 4},
};
// What an export of kSlots must give, byte for byte: lines end in CR LF, a value with a comma or a
// double quote stands in quotes with its own quotes doubled, and an empty value is nothing between
// the separators.
const std::string kCsv =
    "NAME,QTY#,NOTE\r\n\"Smith, J.\",12.5,\"say \"\"hi\"\"\"\r\nM\u00fcller,-3,Stra\u00dfe\r\n"
    "Zo\u00eb,,\r\n";

// Each test begins with kStock and kSlots written afresh, then runs the built program as a process
// of its own and compares its status, its two outputs and the files it leaves.
class TransferModesTest : public RecordDatabaseTest {
 protected:
  // The program is a separate process, so the database has to lie in a real directory that it can
  // open.
  TransferModesTest() : RecordDatabaseTest(DiskKind::SystemDirectory) {}
  void SetUp() override { writeDatabase(kStock, kSlots); }

  // Runs kartei in the test's directory with drive C on that same directory, so plain file names
  // in `arguments` and the files of C:STOCK lie side by side. Quotes within `arguments` are taken
  // off before the program sees them, which is how ';' can be passed.
  ModeRun tool(const std::string& arguments) {
    return runMode(directory(), "--drive C=" + directory().string() + " " + arguments);
  }

  // Writes `csv` as `file` and imports it into C:STOCK, which takes every row.
  ModeRun importFile(const std::string& file, const std::string& csv) {
    // `csv` must hold exactly two records, and C:STOCK must still be as SetUp left it: the first
    // record takes the free slot 2, the second goes after slot 4 into slot 5. A second call in the
    // same test would meet other slots and fail the check of the output.
    writeFile(file, csv);
    ModeRun run = tool("--import C:STOCK --from " + file);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "C:STOCK: 2 records added at slots 2 and 5\n");
    return run;
  }

  // The sqlite3 shell's answer to `sql` on `file`.
  std::string sqlite(const std::string& file, const std::string& options, const std::string& sql) {
    // The SQL is put between double quotes for the shell, so a double quote inside it has to
    // arrive here with a backslash before it. Standard error is joined to the answer, so that a
    // complaint of sqlite3 shows up in the failed comparison.
    return outputOf("sqlite3 " + options + " " + quoted((directory() / file).string()) + " \"" +
                    sql + "\" 2>&1");
  }
};

TEST_F(TransferModesTest, CsvToStandardOutputAndToAFile) {
  // With "-" the values are the whole of standard output: the line that reports an export would
  // spoil them, and is expected only when the target is a file.
  ModeRun run = tool("--export C:STOCK --to -");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, kCsv);
  EXPECT_EQ(run.err, "");

  // The database is found by its name in small letters, and the report repeats the name as it was
  // typed.
  run = tool("--export C:stock --to out.csv");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "C:stock: exported to out.csv\n");
  EXPECT_EQ(fileBytes("out.csv"), kCsv);
}

TEST_F(TransferModesTest, AnExistingFileIsReplacedOnlyWithForce) {
  // The ending chooses the format, so the rule is tried for a CSV file and for an SQLite file.
  for (const std::string file : {"old.csv", "old.db"}) {
    writeFile(file, "keep me");
    ModeRun run = tool("--export C:STOCK --to " + file);
    EXPECT_EQ(run.status, 1) << file;
    EXPECT_EQ(run.err, "kartei: File already exists\nkartei: " + file +
                           " is there already (--force replaces it)\n");
    EXPECT_EQ(fileBytes(file), "keep me");
    run = tool("--export C:STOCK --to " + file + " --force");
    EXPECT_EQ(run.status, 0) << run.err;
    // This only shows that the file was replaced, which is all that is asked of the SQLite file
    // here; the CSV file is compared in full after the loop.
    EXPECT_NE(fileBytes(file), "keep me");
  }
  EXPECT_EQ(fileBytes("old.csv"), kCsv);
  // Nothing is left beside the files: the new ones were renamed into place.
  EXPECT_EQ(namesIn(directory()),
            (std::vector<std::string>{"STOCK.DTA", "STOCK.HDR", "STOCK.INX", "old.csv", "old.db"}));
}

TEST_F(TransferModesTest, NoFileOfTheDatabaseIsReplacedNorMade) {
  const std::string data = dataFileBytes();
  // --force and --format csv rule out the other two refusals, a file that exists and an ending
  // that names no format. What remains is that the target is the open database's own data file,
  // reached here by its plain name and not as C:STOCK.DTA.
  ModeRun run = tool("--export C:STOCK --to STOCK.DTA --force --format csv");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "kartei: File already exists\nkartei: STOCK.DTA is C:STOCK.DTA, a file of "
            "the database exported\n");
  EXPECT_EQ(dataFileBytes(), data);
}

// A file that would grow past the file size limit (ulimit -f) fails as a
// full disk, through the failure report rather than by the signal; the
// journal rolls the import back at the next opening.
TEST_F(TransferModesTest, AnImportPastTheFileSizeLimitFailsAndIsRolledBack) {
  // Kept byte for byte, since the rollback has to restore all three files and not just records
  // that look the same.
  const std::vector<std::string> files = {"STOCK.DTA", "STOCK.INX", "STOCK.HDR"};
  std::vector<std::string> before;
  for (const std::string& file : files) before.push_back(fileBytes(file));
  // At the layout's full 28 characters a record (12 + 6 + 10), 400 records come to 11200, well
  // past the 4096 bytes allowed below. With only a few rows the import would fit and succeed.
  std::string csv = "NAME,QTY#\r\n";
  for (int i = 1; i <= 400; ++i)
    csv += "ITEM" + std::to_string(i) + "," + std::to_string(i) + "\r\n";
  writeFile("many.csv", csv);

  // prlimit sets the limit and then starts kartei under it, so the whole kartei command line is
  // spelled out here instead of going through tool(). The later runs have no such limit.
  const ModeRun run =
      runMode(directory(),
              "--fsize=4096 " + quoted(builtProgram("kartei").string()) +
                  " --drive C=" + directory().string() + " --import C:STOCK --from many.csv",
              "/usr/bin/prlimit");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "kartei: Disk full\nkartei: C:STOCK.DTA (" +
                         (directory() / "STOCK.DTA").string() + "): File too large\n");
  // The check has to come before the export: it only reports the interrupted command and leaves
  // the journal, while the export opens the database and so rolls it back.
  EXPECT_EQ(tool("--check C:STOCK").out,
            "C:STOCK: a command was cut short; the next opening rolls it back\n");

  // The export is the opening that rolls back, and it already writes the three old records. Only
  // after it can the files be compared with `before` and the journal be gone.
  const ModeRun opened = tool("--export C:STOCK --to -");
  EXPECT_EQ(opened.status, 0) << opened.err;
  EXPECT_EQ(opened.out, kCsv);
  for (std::size_t i = 0; i < files.size(); ++i)
    EXPECT_EQ(fileBytes(files[i]), before[i]) << files[i];
  EXPECT_FALSE(fileExists(".STOCK.journal"));
}

TEST_F(TransferModesTest, SqliteGivesTheRowsOfTheCsvToTheSqliteShell) {
  ModeRun run = tool("--export C:STOCK --to stock.db");
  ASSERT_EQ(run.status, 0) << run.err;
  // The sqlite3 shell itself adds IF NOT EXISTS when it prints the schema of a table with a quoted
  // name.
  EXPECT_EQ(sqlite("stock.db", "", ".schema"),
            "CREATE TABLE IF NOT EXISTS \"STOCK\" (\"slot\" INTEGER PRIMARY KEY, \"NAME\" TEXT, "
            "\"QTY#\" NUMERIC, \"NOTE\" TEXT);\n");
  // Both sides go through readCsv, so the values are compared and not how each writer quotes them
  // or ends its lines.
  const CsvTable shell =
      readCsv(sqlite("stock.db", "-csv -header", "SELECT * FROM STOCK ORDER BY slot"));
  const CsvTable exported = readCsv(kCsv);
  ASSERT_EQ(shell.error, "");
  ASSERT_EQ(shell.records.size(), exported.records.size());
  // The first column of the shell's answer, heading included. Slot 2 is deleted and has no row,
  // and the records after it keep their slot numbers as keys instead of moving up.
  const std::vector<std::string> slots = {"slot", "1", "3", "4"};
  for (std::size_t r = 0; r < shell.records.size(); ++r) {
    CsvRecord expected = exported.records[r];
    expected.insert(expected.begin(), slots[r]);
    EXPECT_EQ(shell.records[r], expected) << "row " << r;
  }
  // The numeric field holds numbers where its values are numbers.
  EXPECT_EQ(sqlite("stock.db", "", "SELECT group_concat(typeof(\\\"QTY#\\\"), ' ') FROM STOCK"),
            "real integer text\n");
}

TEST_F(TransferModesTest, AnyFieldNameIsAColumn_NamesSqliteTakesForOneMadeDistinct) {
  // The apostrophe, the semicolon and the "--" would each end or cut off an SQL statement if the
  // name went into it unquoted.
  writeDatabase({{"it's; --", 5}, {"MY NAME", 5}}, {{{"a", "b"}, 1}});
  ModeRun run = tool("--export C:STOCK --to odd.db");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(sqlite("odd.db", "-csv -header", "SELECT * FROM STOCK"),
            "slot,\"it's; --\",\"MY NAME\"\n1,a,b\n");

  // SQLite ignores the case of ASCII letters in column names. "name" clashes with NAME; its next
  // choice, name_2, clashes with the field Name_2, although that one comes later; so it becomes
  // name_3. SLOT clashes with the key column "slot" and becomes SLOT_2. Name_2 keeps its name and
  // gets no line in the report.
  writeDatabase({{"NAME", 5}, {"name", 5}, {"Name_2", 5}, {"SLOT", 5}},
                {{{"a", "b", "c", "d"}, 1}});
  run = tool("--export C:STOCK --to twice.db");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "C:STOCK: exported to twice.db\n"
            "C:STOCK: the field \"name\" is the column \"name_3\", since SQLite takes \"name\" "
            "and \"NAME\" for one name\n"
            "C:STOCK: the field \"SLOT\" is the column \"SLOT_2\", since SQLite takes \"SLOT\" "
            "and \"slot\" for one name\n");
  EXPECT_EQ(sqlite("twice.db", "-csv -header", "SELECT * FROM STOCK"),
            "slot,NAME,name_3,Name_2,SLOT_2\n1,a,b,c,d\n");
}

TEST_F(TransferModesTest, ImportSaysWhatItAdded) {
  ModeRun run = importFile("in.csv", "NAME,QTY#\r\nNEW,7\r\nM\u00fcller,8\r\n");
  EXPECT_EQ(run.out, "C:STOCK: 2 records added at slots 2 and 5\n");
  EXPECT_EQ(run.err, "");

  // C:COPY does not exist yet, so its slots count from 1. The lengths come from in.csv: NAME gets
  // 6 for "Müller", counted in characters and not in its 7 bytes of UTF-8, and QTY# gets the 4 of
  // its own name, as its values have one digit.
  run = tool("--import C:COPY --from in.csv --define");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "C:COPY: 2 records added at slots 1 and 2\n");
  // Each field as long as its longest value or its name, whichever is longer.
  EXPECT_EQ(fileBytes("COPY.HDR"), textFileBytes("NAME\r\n 6 \r\nQTY#\r\n 4 \r\n"));

  // Rows are counted with the header as row 1, so the first record is row 2. One bad value refuses
  // the whole file.
  writeFile("bad.csv", "NAME,QTY#\r\nX,y\r\n");
  run = tool("--import C:STOCK --from bad.csv");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "kartei: row 2, column 2 (QTY#): not a number: \"y\" (digits, \"-\", \".\", \"+\" and "
            "blanks)\nkartei: nothing imported into C:STOCK\n");
}

// Files as offices write them, each refused with what answers it, then
// taken with that: a step whose arguments are empty runs the command line
// that the refusal before it ends with. "{DIR}" stands for the directory.
TEST_F(TransferModesTest, RealFilesAreTakenWithWhatTheirRefusalsSay) {
  // One run of the program and all that it must give. With empty `arguments` the run is the last
  // line of the step before, so the first step of a case must have some.
  struct Step {
    std::string arguments;  // after "--drive C={DIR}"
    int status = 0;
    std::string out;
    std::string err;
  };
  // The steps of a case share one database, C:REAL, and go in order: a refused import leaves
  // nothing, so the next step can define the database again, and a later export reads what was
  // imported.
  struct Case {
    const char* what;
    std::string file;  // real.csv
    std::vector<Step> steps;
  };
  // The header c1 to c101 and a row in which each value is its column's number, so that an export
  // shows which columns were taken. `first41` stops at the 41 fields a database can have, as the
  // suggested --columns does.
  std::string wide = "c1";
  std::string wideRow = "1";
  std::string first41 = "c1";
  for (int c = 2; c <= 101; ++c) {
    wide += ",c" + std::to_string(c);
    wideRow += "," + std::to_string(c);
    if (c <= 41) first41 += ",c" + std::to_string(c);
  }
  const std::string import = "--import C:REAL --from real.csv ";
  // The start of the command line that a refusal suggests. It carries the --drive that tool()
  // passes, so the line can be run as it stands.
  const std::string line = "kartei --drive C={DIR} " + import;
  const std::string nothing = "kartei: nothing imported into C:REAL\n";
  const std::string these =
      "kartei: these columns and names would do (run the line, or edit its --columns and --as):\n";
  // The long name has 16 characters where 12 are allowed. Its column holds 24.50 and 3, so the
  // suggested name ends in "#": ACQUISITION, 11 characters, and the sign make exactly 12. In the
  // wide file, "--columns c101,7" names one column by its heading and one by its number, and the
  // fields come in that order, hence the row 101,7. The Windows-1252 case ends in a refusal even
  // with the right encoding, because the euro sign it then reads has no stored code.
  const std::vector<Case> cases = {
      {"a long name, of a column of numbers",
       "id,acquisition_cost,city\r\n1,24.50,Bonn\r\n2,3,K\u00f6ln\r\n",
       {{import + "--define", 1, "",
         "kartei: row 1, column 2 (acquisition_cost): not a field name: 1 to 12 characters from "
         "the blank to \"z\", no comma or double quote, no blank at either end\n" +
             nothing + these + line + "--define --as acquisition_cost=ACQUISITION#\n"},
        {"", 0, "C:REAL: 2 records added at slots 1 and 2\n", ""},
        {"--export C:REAL --to -", 0, "id,ACQUISITION#,city\r\n1,24.50,Bonn\r\n2,3,K\u00f6ln\r\n",
         ""}}},
      {"101 columns, of which --columns takes some",
       wide + "\r\n" + wideRow + "\r\n",
       {{import + "--define", 1, "",
         "kartei: row 1: 101 columns, more than the 41 fields a database can have\n" + nothing +
             these + line + "--define --columns " + first41 + "\n"},
        {import + "--define --columns c101,7 --as 7=SEVENTH#", 0,
         "C:REAL: 1 record added at slot 1\n", ""},
        {"--export C:REAL --to -", 0, "c101,SEVENTH#\r\n101,7\r\n", ""}}},
      {"decimal commas, both ways",
       "Name;Beitrag#\r\nA;24,50\r\n",
       {{import + "--define", 1, "",
         "kartei: real.csv: values separated by \";\", as its first line shows\n"
         "kartei: row 2, column 2 (Beitrag#): not a number: \"24,50\" holds a comma, which "
         "--decimal , reads as the decimal sign\n" +
             nothing},
        {import + "--define --decimal ,", 0, "C:REAL: 1 record added at slot 1\n",
         "kartei: real.csv: values separated by \";\", as its first line shows\n"},
        {"--export C:REAL --to -", 0, "Name,Beitrag#\r\nA,24.50\r\n", ""},
        // A comma stands in quotes whatever the separator, as every value's does.
        {"--export C:REAL --to - --decimal , --separator ';'", 0,
         "Name;Beitrag#\r\nA;\"24,50\"\r\n", ""}}},
      {"Windows-1252",
       "NAME\r\nM\xfcller \x80\r\n",
       {{import + "--define", 1, "",
         "kartei: row 2, column 1 (NAME): not UTF-8 text: \"M\\xFCller \\x80\"; --encoding "
         "windows-1252 reads it as \"M\u00fcller \u20ac\", --encoding cp437 as "
         "\"M\u207fller \u00c7\"\n" +
             nothing},
        {import + "--define --encoding windows-1252", 1, "",
         "kartei: row 2, column 1 (NAME): the character U+20AC (\u20ac) has no code page 437 "
         "code\n" +
             nothing}}},
      {"a line break in a value",
       "NAME,NOTE\r\nA,\"two\nlines\"\r\n",
       {{import + "--define", 1, "",
         "kartei: row 2, column 2 (NOTE): the value holds a line break, but a field holds one "
         "line (--join-lines joins its lines with a blank)\n" +
             nothing},
        {import + "--define --join-lines", 0, "C:REAL: 1 record added at slot 1\n", ""},
        {"--export C:REAL --to -", 0, "NAME,NOTE\r\nA,two lines\r\n", ""}}},
      {"name and NAME, which SQLite takes for one",
       "name,NAME\r\na,b\r\n",
       {{import + "--define", 0, "C:REAL: 1 record added at slot 1\n", ""},
        {"--export C:REAL --to real.db", 0,
         "C:REAL: exported to real.db\nC:REAL: the field \"NAME\" is the column \"NAME_2\", "
         "since SQLite takes \"NAME\" and \"name\" for one name\n",
         ""}}},
  };
  // Puts the test's directory, known only at run time, in place of every "{DIR}". Each search
  // starts from the front again and ends when none is left.
  auto inDirectory = [this](std::string text) {
    for (std::size_t at; (at = text.find("{DIR}")) != std::string::npos;)
      text.replace(at, 5, directory().string());
    return text;
  };
  for (const Case& c : cases) {
    // --define needs a database that is not there yet, so what the case before imported is taken
    // away. Removing a file that does not exist is no error, as in the first case.
    for (const char* extension : {".HDR", ".INX", ".DTA"})
      std::filesystem::remove(directory() / ("REAL" + std::string(extension)));
    writeFile("real.csv", c.file);
    std::string lastLine;
    for (const Step& step : c.steps) {
      // The suggested line begins with the program's name, which runMode supplies itself, and
      // already has its --drive, so it goes to runMode without that word and not through tool().
      // On an empty `lastLine` substr would throw.
      const ModeRun run = step.arguments.empty()
                              ? runMode(directory(), lastLine.substr(std::string("kartei ").size()))
                              : tool(step.arguments);
      EXPECT_EQ(run.status, step.status) << c.what << ": " << step.arguments;
      EXPECT_EQ(run.out, step.out) << c.what << ": " << step.arguments;
      EXPECT_EQ(run.err, inDirectory(step.err)) << c.what << ": " << step.arguments;
      // Kept for the next step: the suggestion is the last line of a refusal.
      const std::vector<std::string> lines = linesOf(run.err);
      lastLine = lines.empty() ? "" : lines.back();
    }
  }
}

// A file of semicolons or tabs, as spreadsheets write them: the import
// says which separator it took, and python's csv module reads what the
// export writes with either separator as the rows of the database.
TEST_F(TransferModesTest, SemicolonsAndTabsBothWays) {
  // The second name contains the separator and is therefore quoted. It must arrive as one value,
  // blank and apostrophe included.
  ModeRun run = importFile("semi.csv", "NAME;QTY#\r\nNEW;7\r\n\"O'Brien; P.\";8\r\n");
  EXPECT_EQ(run.err, "kartei: semi.csv: values separated by \";\", as its first line shows\n");

  // The rows as python prints them, in slot order: NEW took the free slot 2 between Smith and
  // Müller, and O'Brien is last in slot 5. Python puts that one name in double quotes because it
  // holds an apostrophe.
  const std::string rows =
      "[['NAME', 'QTY#', 'NOTE'], ['Smith, J.', '12.5', 'say \"hi\"'], ['NEW', '7', ''], "
      "['M\u00fcller', '-3', 'Stra\u00dfe'], ['Zo\u00eb', '', ''], [\"O'Brien; P.\", '8', '']]\n";
  // Each pair is the separator as the command line takes it and as a Python literal. For the tab
  // both are a backslash and a "t", which each program turns into the tab itself.
  for (const auto& [option, python] :
       {std::pair<std::string, std::string>{"';'", "';'"}, {"'\\t'", "'\\t'"}}) {
    // --force is needed from the second round on, when out.csv is there from the first.
    run = tool("--export C:STOCK --to out.csv --force --separator " + option);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(outputOf("python3 -c \"import csv; print(list(csv.reader(open('" +
                       (directory() / "out.csv").string() +
                       "', newline='', encoding='utf-8'), delimiter=" + python + ")))\""),
              rows)
        << option;
  }
  // out.csv is now the file of the last round, the one with tabs.
  run = tool("--import C:STOCK --from out.csv");
  EXPECT_EQ(run.err, "kartei: out.csv: values separated by a tab, as its first line shows\n");
}

TEST_F(TransferModesTest, ABadCommandLine) {
  struct Case {
    const char* arguments;
    const char* error;
  };
  // No in.csv is written in this test, so these messages also show that the arguments are judged
  // before the file to import is opened: otherwise the missing file would be reported.
  const Case cases[] = {
      {"--export C:STOCK", "--export needs --to FILE"},
      {"--import C:STOCK", "--import needs --from FILE"},
      {"--export C:STOCK --to out.txt", "--format csv|sqlite|xlsx is needed for out.txt"},
      {"--export C:STOCK --to out.txt --format xml", "--format wants csv, sqlite or xlsx"},
      {"--export C:STOCK --to - --format sqlite",
       "an SQLite database cannot go to standard output"},
      {"--export C:STOCK --to - --format xlsx", "a workbook cannot go to standard output"},
      {"--import C:STOCK --from in.csv --force", "--force belongs to --export"},
      {"--export C:STOCK --to out.csv --define", "--define belongs to --import"},
      {"--to out.csv", "--to belongs to --export"},
      {"--export C:STOCK --import C:STOCK --from x", "one mode at a time"},
      {"--export C:STOCK --to out.csv --separator ab",
       "--separator wants one character such as ';', or '\\t' for a tab"},
      {"--export C:STOCK --to out.db --separator ';'", "--separator belongs to a CSV export"},
      {"--export C:STOCK --to out.xlsx --separator ';'", "--separator belongs to a CSV export"},
      {"--check C:STOCK --separator ';'", "--separator belongs to --export and --import"},
      {"--import C:STOCK --from in.csv --length NAME=5",
       "--length belongs to --alter, or to --import with --define"},
      {"--import C:STOCK --from in.csv --define --length NAME=100",
       "--length wants FIELD=N with N from 1 to 99"},
      {"--import C:STOCK --from in.csv --define --length NAME",
       "--length wants FIELD=N, a field name and a length"},
      {"--import C:STOCK --from in.csv --columns NAME,,2",
       "--columns wants names or numbers between commas"},
      {"--import C:STOCK --from in.csv --as NAME",
       "--as wants COLUMN=FIELD, a column's name or number and a field name"},
      {"--import C:STOCK --from in.csv --decimal ';'",
       "--decimal wants ',' (a comma as the decimal sign) or '.', the default"},
      {"--import C:STOCK --from in.csv --encoding klingon",
       "--encoding klingon: no encoding of that name that has the ASCII characters as ASCII has "
       "them; utf-8, windows-1252, latin-1 and cp437 are some"},
      {"--import C:STOCK --from in.csv --encoding UTF-16",
       "--encoding UTF-16: no encoding of that name that has the ASCII characters as ASCII has "
       "them; utf-8, windows-1252, latin-1 and cp437 are some"},
      {"--export C:STOCK --to out.db --decimal ,", "--decimal belongs to a CSV export"},
      {"--export C:STOCK --to out.xlsx --decimal ,", "--decimal belongs to a CSV export"},
      {"--export C:STOCK --to out.csv --join-lines", "--join-lines belongs to --import"},
      {"--check C:STOCK --decimal ,", "--decimal belongs to --export and --import"},
  };
  for (const Case& c : cases) {
    ModeRun run = tool(c.arguments);
    // Status 2 is for a command line that cannot be carried out as written; a run that fails at
    // its work ends with 1, as in the other tests.
    EXPECT_EQ(run.status, 2) << c.arguments;
    EXPECT_EQ(run.err, "kartei: " + std::string(c.error) + "\nTry 'kartei --help'.\n")
        << c.arguments;
  }
  ModeRun run = tool("--export STOCK --to out.csv");
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.err.starts_with("kartei: STOCK is not a database name")) << run.err;
  EXPECT_TRUE(run.err.ends_with("C:STOCK\nTry 'kartei --help'.\n")) << run.err;
  // Neither this refusal nor those in the loop that name out.csv may have begun the file.
  EXPECT_FALSE(fileExists("out.csv"));
}

// Every mode describes a database that is not there in the same one line,
// and leaves no file of it behind.
TEST_F(TransferModesTest, ADatabaseThatIsNotThereIsOneLineInEveryMode) {
  // The file to import is there and in order, so the missing database is the only thing the import
  // can fail on.
  writeFile("in.csv", "NAME\r\nNEW\r\n");
  const std::string line = "kartei: C:NOPE is no database: there is no C:NOPE.HDR";
  // Each pair is a command line and what it adds to the common line. Only the import adds
  // something, since --define would let it make the database.
  const std::pair<std::string, std::string> cases[] = {
      {"--check C:NOPE", ""},
      {"--repair C:NOPE", ""},
      {"--export C:NOPE --to -", ""},
      {"--export C:NOPE --to nope.db", ""},
      {"--import C:NOPE --from in.csv", " (--define defines it from the file's header)"},
      {"--alter C:NOPE --add PHONE=9", ""},
  };
  for (const auto& [arguments, more] : cases) {
    const ModeRun run = tool(arguments);
    EXPECT_EQ(run.status, 1) << arguments;
    EXPECT_EQ(run.out, "") << arguments;
    EXPECT_EQ(run.err, line + more + "\n") << arguments;
  }
  // The full list of names is compared, so a nope.db or a half-made file of C:NOPE would fail here
  // too.
  EXPECT_EQ(namesIn(directory()),
            (std::vector<std::string>{"STOCK.DTA", "STOCK.HDR", "STOCK.INX", "in.csv"}));
}

// A file that cannot be written is named as it was asked for, not as the
// hidden file that would have taken its place.
TEST_F(TransferModesTest, AFailureNamesTheFileAskedFor) {
  // The directory does not exist, so creating the file fails in each of the three formats, and
  // each must give the same two lines.
  for (const std::string file :
       {"/nonexistent/dir/x.csv", "/nonexistent/dir/x.db", "/nonexistent/dir/x.xlsx"}) {
    const ModeRun run = tool("--export C:STOCK --to " + file);
    EXPECT_EQ(run.status, 1) << file;
    EXPECT_EQ(run.err, "kartei: File not found\nkartei: " + file + ": No such file or directory\n");
  }
}

TEST_F(TransferModesTest, MinusHIsHelp) {
  const ModeRun help = tool("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("usage: kartei ")) << help.out;
  // Compared with the text that --help gave, so the two options cannot drift apart.
  const ModeRun h = tool("-h");
  EXPECT_EQ(h.status, 0);
  EXPECT_EQ(h.out, help.out);
}

// With the database open in another run, every mode fails at once with the
// lock's message and changes nothing: the check's shared lock too.
TEST_F(TransferModesTest, ADatabaseOpenInAnotherRun) {
  // The other run opens C:STOCK, takes a snapshot and then waits for more keys, holding its lock
  // through the loop below.
  BackgroundRun other(directory(), kOpenStock + "{SNAP}");
  // The snapshot is written once the database is open and the menu waits.
  ASSERT_TRUE(other.waitForSnapshots(1));

  // The data and the layout are read while the other run has the database open. An import that got
  // through would change the first, and --alter the second.
  const std::string data = dataFileBytes();
  writeFile("in.csv", "NAME\r\nNEW\r\n");
  const std::string layout = fileBytes("STOCK.HDR");
  for (const std::string arguments :
       {"--export C:STOCK --to -", "--import C:STOCK --from in.csv",
        "--alter C:STOCK --add PHONE=9", "--check C:STOCK", "--repair C:STOCK"}) {
    ModeRun run = tool(arguments);
    EXPECT_EQ(run.status, 1) << arguments;
    EXPECT_EQ(run.out, "") << arguments;
    EXPECT_TRUE(run.err.starts_with("kartei: C:STOCK is open in another run")) << run.err;
  }
  EXPECT_EQ(dataFileBytes(), data);
  EXPECT_EQ(fileBytes("STOCK.HDR"), layout);

  // The other run must have ended before the last export, which then succeeds because the lock
  // went with it. That the CSV is the one from the start shows once more that none of the refused
  // modes changed a record.
  other.type(kEndRun);
  EXPECT_EQ(other.finish(), 0);
  EXPECT_EQ(tool("--export C:STOCK --to -").out, kCsv);
}

}  // namespace
}  // namespace kartei::testing
