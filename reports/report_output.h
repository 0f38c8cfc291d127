// The report loop: the index in slot order, each selected record's lines,
// and for a single-line report the pages, their headings and the totals.
//
// A single-line report starts every page with the column headings and an
// underline (on the printer after a title line and a date and page line) and
// starts a new page once more than pageLength lines are counted on it: 19
// records a page on the screen, 54 a sheet on the printer. A label-style
// report has no pages, headings or totals. Escape stops either kind at the
// next slot; nothing more is written then.
#pragma once

#include "app/program_state.h"
#include "console/device.h"

namespace kartei {

// Writes the report of the open database through the channel. Returns at
// once, writing and asking nothing, when the index has no slot.
void writeReport(ProgramState& state, Device& channel);

// Ends the page before (if any: a pause on the screen, a form feed on the
// printer) and writes the header of the next one; lineCount becomes 5.
void startPage(ProgramState& state, Device& channel);

// Clears the screen and shows "press (ESC) to stop printing" on row 25;
// cursor to row 1, column 1.
void showStopHint(ProgramState& state);

// The totals of the numeric columns and the count line of a single-line report.
void writeTotals(ProgramState& state, Device& channel);

}  // namespace kartei
