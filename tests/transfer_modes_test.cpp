// The built program's --export and --import: the command line, standard
// output, the SQLite file read back with the sqlite3 shell, and a database
// that another run has open.
#include <gtest/gtest.h>

#include "tests/program_binary.h"
#include "tests/record_database.h"
#include "tests/stock_keys.h"
#include "transfer/csv_reader.h"

namespace kartei::testing {
namespace {

// The three fields are two text fields around QTY#, whose values must be numbers: the import
// refuses "y" there further down.
const TestLayout kStock = {{"NAME", 12}, {"QTY#", 6}, {"NOTE", 10}};
// Texts are code page 437 bytes: \x81 is ü, \xE1 is ß, \x89 is ë. "Stra\xE1" "e" is split because
// a hex escape takes as many hex digits as follow, and the e would become part of it. Slot 2 is
// marked deleted, so it is missing from exports and is the first slot an import fills.
const std::vector<TestSlot> kSlots = {
    {{"Smith, J.", "12.5", "say \"hi\""}, 1},
    {{"GONE", "1", ""}, 2, true},
    {{"M\x81ller", "-3",
      "Stra\xE1"
      "e"},
     3},
    {{"Zo\x89", "", ""}, 4},
};
// The export of kSlots: UTF-8, lines ended by CR LF, and quotes around a value that holds a comma
// or a quote, with inner quotes doubled. Change it together with kSlots, since several tests
// compare against it byte for byte.
const std::string kCsv =
    "NAME,QTY#,NOTE\r\n\"Smith, J.\",12.5,\"say \"\"hi\"\"\"\r\nM\u00fcller,-3,Stra\u00dfe\r\n"
    "Zo\u00eb,,\r\n";

class TransferModesTest : public RecordDatabaseTest {
 protected:
  TransferModesTest() : RecordDatabaseTest(DiskKind::SystemDirectory) {}
  void SetUp() override { writeDatabase(kStock, kSlots); }

  ModeRun tool(const std::string& arguments) {
    // Drive C is mapped to the test's own directory, so C:STOCK names the files that SetUp wrote
    // there.
    return runMode(directory(), "--drive C=" + directory().string() + " " + arguments);
  }

  // Writes `csv` as `file` and imports it into C:STOCK, which takes every row.
  ModeRun importFile(const std::string& file, const std::string& csv) {
    // Call this once per test, on the untouched fixture and with exactly two data rows. The
    // expected slots follow from kSlots: the first row takes deleted slot 2, the second goes after
    // the last slot, 4, and so into 5.
    writeFile(file, csv);
    ModeRun run = tool("--import C:STOCK --from " + file);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "C:STOCK: 2 records added at slots 2 and 5\n");
    return run;
  }

  // The sqlite3 shell's answer to `sql` on `file`.
  std::string sqlite(const std::string& file, const std::string& options, const std::string& sql) {
    // The SQL stands between double quotes in a shell command, so a double quote inside it has to
    // arrive already escaped with a backslash. Standard error is merged in, so that a message from
    // sqlite3 shows up in the failed comparison.
    return outputOf("sqlite3 " + options + " " + quoted((directory() / file).string()) + " \"" +
                    sql + "\" 2>&1");
  }
};

TEST_F(TransferModesTest, CsvToStandardOutputAndToAFile) {
  // With "-" the rows are the whole of standard output; the "exported to" line printed for a file
  // would spoil the CSV.
  ModeRun run = tool("--export C:STOCK --to -");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, kCsv);
  EXPECT_EQ(run.err, "");

  // A database name in lower case finds the same files, and the message repeats it as it was
  // typed.
  run = tool("--export C:stock --to out.csv");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "C:stock: exported to out.csv\n");
  EXPECT_EQ(fileBytes("out.csv"), kCsv);
}

TEST_F(TransferModesTest, AnExistingFileIsReplacedOnlyWithForce) {
  // The two extensions choose the two formats, so the refusal and the replacement are tried for
  // both the CSV and the SQLite export.
  for (const std::string file : {"old.csv", "old.db"}) {
    writeFile(file, "keep me");
    ModeRun run = tool("--export C:STOCK --to " + file);
    EXPECT_EQ(run.status, 1) << file;
    EXPECT_EQ(run.err, "kartei: File already exists\nkartei: " + file +
                           " is there already (--force replaces it)\n");
    EXPECT_EQ(fileBytes(file), "keep me");
    run = tool("--export C:STOCK --to " + file + " --force");
    EXPECT_EQ(run.status, 0) << run.err;
    // For the database it is enough that the old text is gone; the CSV is compared in full after
    // the loop.
    EXPECT_NE(fileBytes(file), "keep me");
  }
  EXPECT_EQ(fileBytes("old.csv"), kCsv);
  // Nothing is left beside the files: the new ones were renamed into place.
  EXPECT_EQ(namesIn(directory()),
            (std::vector<std::string>{"STOCK.DTA", "STOCK.HDR", "STOCK.INX", "old.csv", "old.db"}));
}

TEST_F(TransferModesTest, NoFileOfTheDatabaseIsReplacedNorMade) {
  const std::string data = dataFileBytes();
  // --force is given to show that it does not lift this refusal, and --format so that the run does
  // not depend on what the extension .DTA says about the format.
  ModeRun run = tool("--export C:STOCK --to STOCK.DTA --force --format csv");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "kartei: File already exists\nkartei: STOCK.DTA is C:STOCK.DTA, a file of "
            "the database exported\n");
  EXPECT_EQ(dataFileBytes(), data);

  // An export of an undefined database must fail without creating its data file as a side effect
  // of opening it.
  run = tool("--export C:NOPE --to -");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "kartei: File not found\nkartei: C:NOPE.HDR: C:NOPE is not defined\n");
  EXPECT_FALSE(fileExists("NOPE.DTA"));
}

// A file that would grow past the file size limit (ulimit -f) fails as a
// full disk, through the failure report rather than by the signal; the
// journal rolls the import back at the next opening.
TEST_F(TransferModesTest, AnImportPastTheFileSizeLimitFailsAndIsRolledBack) {
  const std::vector<std::string> files = {"STOCK.DTA", "STOCK.INX", "STOCK.HDR"};
  std::vector<std::string> before;
  // The bytes are kept before the import so that the rollback can be checked file by file, in the
  // same order as `files`.
  for (const std::string& file : files) before.push_back(fileBytes(file));
  std::string csv = "NAME,QTY#\r\n";
  // The field lengths add up to 28, so 400 records hold 11200 characters at full length, well past
  // the limit of 4096 bytes set below.
  for (int i = 1; i <= 400; ++i)
    csv += "ITEM" + std::to_string(i) + "," + std::to_string(i) + "\r\n";
  writeFile("many.csv", csv);

  // prlimit is run in the program's place and starts the program itself with the limit set. The
  // limit therefore binds that process alone: the test has written many.csv without it, and the
  // later runs are free of it.
  const ModeRun run =
      runMode(directory(),
              "--fsize=4096 " + quoted(builtProgram("kartei").string()) +
                  " --drive C=" + directory().string() + " --import C:STOCK --from many.csv",
              "/usr/bin/prlimit");
  // An exit status of 1 shows that the program reported the failure itself; the signal for an
  // exceeded file size would by default have ended it.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "kartei: Disk full\nkartei: C:STOCK.DTA (" +
                         (directory() / "STOCK.DTA").string() + "): File too large\n");
  // The check has to come before the export below: it reports the interrupted command and leaves
  // the rollback to the next opening, which that export then performs.
  EXPECT_EQ(tool("--check C:STOCK").out,
            "C:STOCK: a command was cut short; the next opening rolls it back\n");

  // Even an export, which has no rows to add, rolls the journal back first, so its output already
  // lacks the rows of the failed import.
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
  // The shell itself adds IF NOT EXISTS when it prints the schema of a table whose name is quoted,
  // so those words say nothing about the statement the export ran.
  EXPECT_EQ(sqlite("stock.db", "", ".schema"),
            "CREATE TABLE IF NOT EXISTS \"STOCK\" (\"slot\" INTEGER PRIMARY KEY, \"NAME\" TEXT, "
            "\"QTY#\" NUMERIC, \"NOTE\" TEXT);\n");
  // Both sides go through readCsv, so the comparison is of values and does not depend on how the
  // shell quotes or ends its lines.
  const CsvTable shell =
      readCsv(sqlite("stock.db", "-csv -header", "SELECT * FROM STOCK ORDER BY slot"));
  const CsvTable exported = readCsv(kCsv);
  ASSERT_EQ(shell.error, "");
  // This must stop the test on a mismatch, because the loop indexes `slots` and exported.records
  // by the shell's row number.
  ASSERT_EQ(shell.records.size(), exported.records.size());
  // The extra first column, header included. Slot 2 is deleted, so the numbers skip it: row 2 is
  // expected as 3, Müller, -3, Straße.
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

TEST_F(TransferModesTest, AnyFieldNameIsAColumnButNotTwoOfOneName) {
  // The name holds an apostrophe, a semicolon and a comment marker, which would break the CREATE
  // TABLE statement if it were not quoted as an identifier.
  writeDatabase({{"it's; --", 5}, {"MY NAME", 5}}, {{{"a", "b"}, 1}});
  ModeRun run = tool("--export C:STOCK --to odd.db");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(sqlite("odd.db", "-csv -header", "SELECT * FROM STOCK"),
            "slot,\"it's; --\",\"MY NAME\"\n1,a,b\n");

  // SQLite compares column names without regard to case, so these two fields, distinct in the
  // database, collide there. The failed export must leave no file.
  writeDatabase({{"NAME", 5}, {"name", 5}}, {{{"a", "b"}, 1}});
  run = tool("--export C:STOCK --to twice.db");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "kartei: Illegal function call\nkartei: an SQLite table cannot hold the columns "
            "\"NAME\" and \"name\": SQLite takes them for one name\n");
  EXPECT_FALSE(fileExists("twice.db"));
}

TEST_F(TransferModesTest, ImportSaysWhatItAdded) {
  // The header leaves out NOTE: an import need not supply each field of the database.
  ModeRun run = importFile("in.csv", "NAME,QTY#\r\nNEW,7\r\nM\u00fcller,8\r\n");
  EXPECT_EQ(run.out, "C:STOCK: 2 records added at slots 2 and 5\n");
  EXPECT_EQ(run.err, "");

  run = tool("--import C:COPY --from in.csv");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "kartei: File not found\nkartei: C:COPY.HDR: C:COPY is not defined (--define "
            "defines it from the file's header)\n");
  run = tool("--import C:COPY --from in.csv --define");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "C:COPY: 2 records added at slots 1 and 2\n");
  // Each field as long as its longest value or its name, whichever is longer.
  EXPECT_EQ(fileBytes("COPY.HDR"), textFileBytes("NAME\r\n 6 \r\nQTY#\r\n 4 \r\n"));

  // Rows are counted with the header as row 1, so the first data row is reported as row 2. A bad
  // value is a failed run, status 1, not a command line error.
  writeFile("bad.csv", "NAME,QTY#\r\nX,y\r\n");
  run = tool("--import C:STOCK --from bad.csv");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "kartei: row 2, column 2 (QTY#): not a number (digits, \"-\", \".\", \"+\" and "
            "blanks)\nkartei: nothing imported into C:STOCK\n");
}

// A file of semicolons or tabs, as spreadsheets write them: the import
// says which separator it took, and python's csv module reads what the
// export writes with either separator as the rows of the database.
TEST_F(TransferModesTest, SemicolonsAndTabsBothWays) {
  // The second name holds the separator inside quotes, so it must stay one value. The note about
  // the separator goes to standard error although the import succeeds.
  ModeRun run = importFile("semi.csv", "NAME;QTY#\r\nNEW;7\r\n\"O'Brien; P.\";8\r\n");
  EXPECT_EQ(run.err, "kartei: semi.csv: values separated by \";\", as its first line shows\n");

  // Rows come in slot order, not in order of arrival: NEW filled slot 2 and so stands between
  // Smith and Müller, while O'Brien is last in slot 5.
  const std::string rows =
      "[['NAME', 'QTY#', 'NOTE'], ['Smith, J.', '12.5', 'say \"hi\"'], ['NEW', '7', ''], "
      "['M\u00fcller', '-3', 'Stra\u00dfe'], ['Zo\u00eb', '', ''], [\"O'Brien; P.\", '8', '']]\n";
  // Each pair is the separator as quoted for the shell and as a Python literal. The tab stays the
  // two characters \t in both, and the program and Python each turn it into a tab.
  for (const auto& [option, python] :
       {std::pair<std::string, std::string>{"';'", "';'"}, {"'\\t'", "'\\t'"}}) {
    // The second pass writes the same out.csv again, which is refused without --force.
    run = tool("--export C:STOCK --to out.csv --force --separator " + option);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(outputOf("python3 -c \"import csv; print(list(csv.reader(open('" +
                       (directory() / "out.csv").string() +
                       "', newline='', encoding='utf-8'), delimiter=" + python + ")))\""),
              rows)
        << option;
  }
  // out.csv is now the one from the last pass, with tabs; reordering the loop would change the
  // message expected here.
  run = tool("--import C:STOCK --from out.csv");
  EXPECT_EQ(run.err, "kartei: out.csv: values separated by a tab, as its first line shows\n");
}

TEST_F(TransferModesTest, ABadCommandLine) {
  struct Case {
    const char* arguments;
    const char* error;
  };
  // None of the input files named here is written by this test, so these errors have to be found
  // from the arguments alone, before a file is opened.
  const Case cases[] = {
      {"--export C:STOCK", "--export needs --to FILE"},
      {"--import C:STOCK", "--import needs --from FILE"},
      {"--export C:STOCK --to out.txt", "--format csv|sqlite is needed for out.txt"},
      {"--export C:STOCK --to out.txt --format xml", "--format wants csv or sqlite"},
      {"--export C:STOCK --to - --format sqlite",
       "an SQLite database cannot go to standard output"},
      {"--import C:STOCK --from in.csv --force", "--force belongs to --export"},
      {"--export C:STOCK --to out.csv --define", "--define belongs to --import"},
      {"--to out.csv", "--to belongs to --export"},
      {"--export C:STOCK --import C:STOCK --from x", "one mode at a time"},
      {"--export C:STOCK --to out.csv --separator ab",
       "--separator wants one character such as ';', or '\\t' for a tab"},
      {"--export C:STOCK --to out.db --separator ';'", "--separator belongs to a CSV export"},
      {"--check C:STOCK --separator ';'", "--separator belongs to --export and --import"},
      {"--import C:STOCK --from in.csv --length NAME=5",
       "--length belongs to --alter, or to --import with --define"},
      {"--import C:STOCK --from in.csv --define --length NAME=100",
       "--length wants FIELD=N with N from 1 to 99"},
      {"--import C:STOCK --from in.csv --define --length NAME",
       "--length wants FIELD=N, a field name and a length"},
  };
  for (const Case& c : cases) {
    ModeRun run = tool(c.arguments);
    // Status 2 marks a wrong command line, as opposed to 1 for a run that was understood and
    // failed.
    EXPECT_EQ(run.status, 2) << c.arguments;
    EXPECT_EQ(run.err, "kartei: " + std::string(c.error) + "\nTry 'kartei --help'.\n")
        << c.arguments;
  }
  ModeRun run = tool("--export STOCK --to out.csv");
  EXPECT_EQ(run.status, 2);
  // Just the start and the end of this message are pinned, so the wording between them may change.
  EXPECT_TRUE(run.err.starts_with("kartei: STOCK is not a database name")) << run.err;
  EXPECT_TRUE(run.err.ends_with("C:STOCK\nTry 'kartei --help'.\n")) << run.err;
  EXPECT_FALSE(fileExists("out.csv"));
}

// With the database open in another run, every mode fails at once with the
// lock's message and changes nothing: the check's shared lock too.
TEST_F(TransferModesTest, ADatabaseOpenInAnotherRun) {
  // The other run holds the database open in the background until it is sent kEndRun below.
  BackgroundRun other(directory(), kOpenStock + "{SNAP}");
  // The snapshot is written once the database is open and the menu waits.
  ASSERT_TRUE(other.waitForSnapshots(1));

  const std::string data = dataFileBytes();
  writeFile("in.csv", "NAME\r\nNEW\r\n");
  // The layout file is kept as well as the data, because --alter would change the fields and not
  // just the records.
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

  // Once the other run has ended, the export that was refused above succeeds, and its rows show
  // that neither run changed the database.
  other.type(kEndRun);
  EXPECT_EQ(other.finish(), 0);
  EXPECT_EQ(tool("--export C:STOCK --to -").out, kCsv);
}

}  // namespace
}  // namespace kartei::testing
