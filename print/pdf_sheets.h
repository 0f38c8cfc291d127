// Printed sheets drawn as a PDF with cairo and pango, in DejaVu Sans Mono
// (through fontconfig), the monospaced font that has every glyph of code
// page 437. Each glyph run is stretched to its pitch, so the characters
// stand at the columns the printer gives them; bold is the font's bold face,
// underline pango's single underline.
#pragma once

#include <string>
#include <vector>

#include "platform/printing/paper.h"
#include "print/sheets.h"

namespace kartei {

inline constexpr const char* kPrinterFont = "DejaVu Sans Mono";

// Fails with "Device Fault" and a detail naming the font when fontconfig
// does not have it.
void checkPrinterFont();

// The PDF of `sheets`, one page each, the 8 inches of printable width and
// the 66 lines in the middle of the paper. `title` goes in its metadata.
std::string pdfOfSheets(const std::vector<Sheet>& sheets, Paper paper, const std::string& title);

}  // namespace kartei
