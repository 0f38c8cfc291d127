// Reports printed as sheets into a PDF: the bytes a report sends to the
// printer go through the PDF target, and the PDF is read back with the
// poppler tools (pdftotext, pdffonts, pdftoppm), as a user would see it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/ground/cp437.h"
#include "platform/printing/printer_port.h"
#include "tests/app/program_binary.h"
#include "tests/app/report_fixture.h"

namespace kartei::testing {
namespace {

// Words are read back from the fourth line of a sheet (three lines of margin).
constexpr std::size_t kFirstLineIndex = 3;
const std::string kNormal = "\x12";
const std::string kCondensed = "\x0f";

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  for (std::string part; std::getline(stream, part, separator);) parts.push_back(part);
  return parts;
}

std::string withoutTrailingBlanks(std::string line) {
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

// The lines of one sheet as a reader sees them, from the first printed
// line on: the characters as their glyphs in UTF-8, control codes left out,
// trailing blanks dropped, and no empty lines at the end.
std::vector<std::string> visibleLines(const std::vector<std::string>& lines) {
  std::vector<std::string> visible;
  for (const std::string& line : lines) {
    std::string glyphs;
    for (const char c : withoutTrailingBlanks(line))
      if (static_cast<unsigned char>(c) >= 32) glyphs += cp437Utf8(static_cast<std::uint8_t>(c));
    visible.push_back(glyphs);
  }
  while (!visible.empty() && visible.back().empty()) visible.pop_back();
  return visible;
}

// The sheets a report's printer bytes should give: split at the form feeds,
// each split into its lines.
std::vector<std::vector<std::string>> expectedSheets(const std::string& printed) {
  std::vector<std::vector<std::string>> sheets;
  for (const std::string& sheet : split(printed + "\f", '\f')) {
    std::vector<std::string> lines;
    std::string rest = sheet;
    for (std::size_t end; (end = rest.find("\r\n")) != std::string::npos; rest.erase(0, end + 2))
      lines.push_back(rest.substr(0, end));
    lines.push_back(rest);
    sheets.push_back(visibleLines(lines));
  }
  return sheets;
}

std::size_t glyphCount(const std::string& utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string unescaped(std::string text) {
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [entity, character] : entities)
    for (std::size_t at; (at = text.find(entity)) != std::string::npos;)
      text.replace(at, std::strlen(entity), character);
  return text;
}

// The sheets of a PDF as pdftotext reads them, each word put back at the
// line and the column that its position on the sheet gives: 12 points a
// line from the top of the 66 lines, its own width a character (the font
// is monospaced) from the left end of the 8 inches.
std::vector<std::vector<std::string>> sheetsOfPdf(const std::filesystem::path& pdf) {
  const std::string boxes = outputOf("pdftotext -bbox '" + pdf.string() + "' -");
  std::vector<std::vector<std::string>> sheets;
  double left = 0;
  double top = 0;
  std::stringstream stream(boxes);
  for (std::string row; std::getline(stream, row);) {
    double width = 0, height = 0, xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    if (std::sscanf(row.c_str(), " <page width=\"%lf\" height=\"%lf\"", &width, &height) == 2) {
      left = (width - 8 * 72) / 2;
      top = (height - 66 * 12) / 2;
      sheets.emplace_back();
      continue;
    }
    if (std::sscanf(row.c_str(), " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"",
                    &xMin, &yMin, &xMax, &yMax) != 4)
      continue;
    const std::size_t open = row.find('>');
    const std::string word = unescaped(row.substr(open + 1, row.rfind("</word>") - open - 1));
    const double pitch = (xMax - xMin) / static_cast<double>(glyphCount(word));
    const auto line = static_cast<std::size_t>(std::lround((yMin - top) / 12)) - kFirstLineIndex;
    const auto column = static_cast<std::size_t>(std::lround((xMin - left) / pitch));
    std::vector<std::string>& lines = sheets.back();
    if (lines.size() <= line) lines.resize(line + 1);
    // Columns count glyphs; the line's text is UTF-8.
    std::string& text = lines[line];
    const std::size_t have = glyphCount(text);
    if (have < column) text += std::string(column - have, ' ');
    text += word;
  }
  return sheets;
}

// A grey picture read from a binary PGM file (P5, 8 bits).
struct Picture {
  int width = 0;
  int height = 0;
  std::string pixels;
  unsigned char at(int x, int y) const {
    return static_cast<unsigned char>(pixels[static_cast<std::size_t>(y * width + x)]);
  }
};

Picture readPgm(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string magic;
  int maximum = 0;
  Picture picture;
  in >> magic >> picture.width >> picture.height >> maximum;
  in.get();
  picture.pixels.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (magic != "P5" || maximum != 255 ||
      picture.pixels.size() != static_cast<std::size_t>(picture.width * picture.height))
    return Picture{};
  return picture;
}

// How far `picture` is from `reference` of the same size: the sum of the
// differences of their pixels over the ink of the reference (its darkness
// summed), so 0 for the same picture and about 2 for text moved off its
// place.
double differenceOverInk(const Picture& picture, const Picture& reference) {
  double difference = 0;
  double ink = 0;
  for (std::size_t i = 0; i < reference.pixels.size(); ++i) {
    const int expected = static_cast<unsigned char>(reference.pixels[i]);
    difference += std::abs(static_cast<unsigned char>(picture.pixels[i]) - expected);
    ink += 255 - expected;
  }
  return ink > 0 ? difference / ink : difference;
}

// The longest run of dark pixels along a row of the picture.
int longestDarkRow(const Picture& picture) {
  int longest = 0;
  for (int y = 0; y < picture.height; ++y) {
    int run = 0;
    for (int x = 0; x < picture.width; ++x) {
      run = picture.at(x, y) < 128 ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  }
  return longest;
}

class PrintedSheetsTest : public ReportTest {
 protected:
  void SetUp() override {
    state().printerNormal = kNormal;
    state().printerCondensed = kCondensed;
  }

  // Prints `bytes` as one job through the PDF target into name.pdf.
  std::filesystem::path printPdf(const std::string& bytes, const std::string& name = "report") {
    const std::filesystem::path pdf = directory() / (name + ".pdf");
    PrinterPort port(pdf.string(), PrinterSettings{Paper::A4, std::chrono::seconds(10)});
    port.open();
    port.send(bytes);
    port.close();
    return pdf;
  }

  // The first sheet of `pdf` at 30 dots an inch in grey, its top `inches`.
  Picture firstSheet(const std::filesystem::path& pdf, int dotsPerInch, double inches) {
    const std::filesystem::path picture = directory() / "sheet";
    const int height = static_cast<int>(inches * dotsPerInch);
    std::system(("pdftoppm -gray -singlefile -r " + std::to_string(dotsPerInch) +
                 " -x 0 -y 0 -W 100000 -H " + std::to_string(height) + " '" + pdf.string() + "' '" +
                 picture.string() + "'")
                    .c_str());
    return readPgm(picture.string() + ".pgm");
  }

  // Compares the first sheet with the reference picture tests/printed/name.pgm;
  // with KARTEI_UPDATE_PICTURES set, writes the reference instead.
  void expectLooksLikeReference(const std::filesystem::path& pdf, const std::string& name) {
    const Picture sheet = firstSheet(pdf, 30, 4);
    ASSERT_GT(sheet.width, 0) << "pdftoppm gave no picture";
    const std::filesystem::path reference =
        std::filesystem::path(KARTEI_SOURCE_DIR) / "tests" / "printed" / (name + ".pgm");
    if (std::getenv("KARTEI_UPDATE_PICTURES")) {
      std::filesystem::copy_file(directory() / "sheet.pgm", reference,
                                 std::filesystem::copy_options::overwrite_existing);
    }
    const Picture expected = readPgm(reference);
    ASSERT_EQ(sheet.width, expected.width) << name;
    ASSERT_EQ(sheet.height, expected.height) << name;
    // Font versions and anti-aliasing may change some grey pixels; a line or
    // a character out of place changes about twice its ink.
    EXPECT_LT(differenceOverInk(sheet, expected), 0.3) << name;
  }
};

const std::vector<TestField> kSalesFields = {{"NAME", 15}, {"AMOUNT#", 8}};

std::vector<std::vector<std::string>> salesRecords(int count) {
  std::vector<std::vector<std::string>> records;
  for (int i = 1; i <= count; ++i)
    records.push_back({"NAME " + std::to_string(i), std::to_string(i) + ".25"});
  return records;
}

TEST_F(PrintedSheetsTest, AColumnReportReadsBackSheetBySheet) {
  // 60 records: 54 on the first sheet, 6 and the totals on the second.
  std::vector<std::vector<std::string>> records = salesRecords(60);
  records[2][0] = "\xc9\xcd\xbb \x82t\x82 \xb0\xb1\xb2";  // box, accents and shades
  writeDatabase(kSalesFields, records);
  writeFormat("SALES", {1, 2});
  ASSERT_EQ(list("SALES\rP\rSALES\rA\r\r"), Ending::Returned);
  const std::string printed = printerBytes();
  const std::vector<std::vector<std::string>> expected = expectedSheets(printed);
  ASSERT_EQ(expected.size(), 2u);

  const std::filesystem::path pdf = printPdf(printed);
  const std::vector<std::vector<std::string>> sheets = sheetsOfPdf(pdf);
  ASSERT_GE(sheets.size(), expected.size());
  for (std::size_t s = 0; s < expected.size(); ++s)
    EXPECT_EQ(sheets[s], expected[s]) << "sheet " << s + 1;
  EXPECT_NE(outputOf("pdfinfo '" + pdf.string() + "'").find("Pages:           2\n"),
            std::string::npos);
  expectLooksLikeReference(pdf, "columns");
}

TEST_F(PrintedSheetsTest, LabelsReadBackInTheirLines) {
  writeDatabase({{"NAME", 15}, {"STREET", 12}, {"CITY", 10}},
                {{"JOHN SMITH", "MAIN ST", "BOSTON"}, {"ANN JONES", "", "SALEM"}});
  writeFormat("LABEL", {1, 0, 2, 0, 3, 0, 0});
  ASSERT_EQ(list("LABEL\rP\rA\r\r"), Ending::Returned);
  const std::string printed = printerBytes();
  const std::filesystem::path pdf = printPdf(printed);
  EXPECT_EQ(sheetsOfPdf(pdf).front(), expectedSheets(printed).front());
  expectLooksLikeReference(pdf, "labels");
}

TEST_F(PrintedSheetsTest, ACondensedReportOf132ColumnsFitsItsSheet) {
  const std::vector<TestField> wide = {{"NAME", 40}, {"STREET", 40}, {"CITY", 30}, {"AMOUNT#", 18}};
  writeDatabase(wide, {{"JOHN SMITH", "MAIN STREET 1", "BOSTON", "12.5"},
                       {"ANN JONES", "HIGH STREET 22", "SALEM", "7"}});
  writeFormat("WIDE", {1, 2, 3, 4});
  ASSERT_EQ(list("WIDE\rP\rCUSTOMERS\rA\r\r"), Ending::Returned);
  const std::string printed = printerBytes();
  ASSERT_EQ(printed.substr(0, 1), kCondensed);
  const std::filesystem::path pdf = printPdf(printed);
  const std::vector<std::string> lines = sheetsOfPdf(pdf).front();
  const std::vector<std::string> expected = expectedSheets(printed).front();
  EXPECT_EQ(lines, expected);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[3], std::string(40, '=') + " " + std::string(40, '=') + " " +
                          std::string(30, '=') + " " + std::string(18, '='))
      << "the underline of 132 columns stays on one line";

  // Every word ends inside the sheet: the right end of the last is left of
  // the sheet's right edge.
  const std::string boxes = outputOf("pdftotext -bbox '" + pdf.string() + "' -");
  double pageWidth = 0;
  double rightmost = 0;
  std::sscanf(boxes.c_str() + boxes.find("<page width=\""), "<page width=\"%lf", &pageWidth);
  for (std::size_t at = boxes.find("xMax=\""); at != std::string::npos;
       at = boxes.find("xMax=\"", at + 1)) {
    double xMax = 0;
    std::sscanf(boxes.c_str() + at, "xMax=\"%lf", &xMax);
    rightmost = std::max(rightmost, xMax);
  }
  EXPECT_GT(rightmost, pageWidth * 0.9) << "the line takes the printable width";
  EXPECT_LT(rightmost, pageWidth);
  expectLooksLikeReference(pdf, "condensed");
}

TEST_F(PrintedSheetsTest, BoldAndUnderlinedModeStringsChangeThePrint) {
  writeDatabase({{"NAME", 15}, {"STREET", 12}, {"CITY", 10}},
                {{"JOHN SMITH", "MAIN ST", "BOSTON"}});
  writeFormat("LABEL", {1, 0, 2, 0, 3, 0, 0});
  ASSERT_EQ(list("LABEL\rP\rA\r\r"), Ending::Returned);
  const std::string labels = printerBytes().substr(kNormal.size());

  const std::string fonts =
      outputOf("pdffonts '" + printPdf(kNormal + labels, "plain").string() + "'");
  EXPECT_EQ(fonts.find("DejaVuSansMono-Bold"), std::string::npos) << fonts;
  const std::string boldFonts = outputOf("pdffonts '" +
                                         printPdf("\x1b"
                                                  "E" +
                                                      labels,
                                                  "bold")
                                             .string() +
                                         "'");
  EXPECT_NE(boldFonts.find("DejaVuSansMono-Bold"), std::string::npos) << boldFonts;

  const Picture plain = firstSheet(directory() / "plain.pdf", 72, 3);
  const Picture underlined = firstSheet(printPdf("\x1b-1" + labels, "underlined"), 72, 3);
  // At 72 dots an inch a character is 7 dots wide: only a line under the
  // text makes a dark run of 40 dots.
  EXPECT_LT(longestDarkRow(plain), 40);
  EXPECT_GE(longestDarkRow(underlined), 40);
}

}  // namespace
}  // namespace kartei::testing
