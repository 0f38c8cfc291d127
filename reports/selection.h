// Report selection: all records, or those whose value in one field meets one
// comparison ("<", "=", ">", "<>") with a typed value.
#pragma once

#include "app/program_state.h"

namespace kartei {

// Asks "List All records or Selected (A or S):"; for all records sets
// selectField 1, compareOperator "X" and compareValue the character 0.
// Otherwise shows the field names on the record form and asks the field
// (by exact name), the operator (two characters only as "<>") and the value
// (1 to the field's length; for a numeric field a number of the system,
// readFieldNumber); a field or operator not accepted is asked again.
void askSelection(ProgramState& state);

// Whether the current fieldValues meet the selection. A numeric field (name
// ending in "#") compares its value and compareValue read as numbers and
// rounded to single precision; a stored value too large to read is the
// failure "Overflow", and one that no single holds (readStoredNumber) meets
// no comparison. Any other field compares the stored text,
// trailing blanks included, byte by byte (unsigned): "=" and "<>" its first
// characters, as many as compareValue has; "<" and ">" the whole value.
bool recordSelected(const ProgramState& state);

}  // namespace kartei
