// The lines of one record in a report: one line of columns for a single-line
// format, several lines for a label-style one.
//
// Numeric values (field names ending in "#") are right-aligned in their
// column and added to the field's total. A blank field that ends a line is
// dropped together with its line break; the lines dropped are made up as
// empty lines at the next two line breaks in a row, so that every label
// keeps its height. In a label-style report runs of blanks in a value
// shrink to one blank.
#pragma once

#include <string>

#include "app/program_state.h"
#include "console/device.h"

namespace kartei {

// Writes the current fieldValues through the format to the channel, each
// value followed by a blank, and ends the line; adds 1 to recordsPrinted.
void writeRecord(ProgramState& state, Device& channel);

// The value with its trailing blanks moved to the front (same length); its
// number is added to columnTotals[field], the sum formed in double precision
// and rounded to single. A value too large to read (an exponent above 38)
// is the failure "Overflow"; one that no single holds (readStoredNumber),
// or one that would carry the total beyond the range of a single, is left
// out of the total.
std::string addToTotal(ProgramState& state, std::string value, int field);

// The value with every run of blanks cut to one blank, then one trailing
// blank removed: a blank value becomes empty.
std::string squeezeBlanks(std::string value);

}  // namespace kartei
