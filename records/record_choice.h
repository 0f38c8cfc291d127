// The record question "KEY or #n,*,+,-,\ " through which DIS, MOD and DEL
// pick a record, and how its answer becomes a slot.
//
//   "+"        the slot after currentSlot
//   "#n"       slot n (the rest read as a number, rounded, halves away from 0)
//   "-"        the slot before currentSlot
//   "\"        the last slot
//   "*"        currentSlot
//   any other  the first live entry, in index order, whose record begins
//              with the answer (exact, capitals and blanks count)
// A slot outside 1 to slotCount is not found. Free entries are reached by
// every answer but a key.
#pragma once

#include <functional>
#include <string>

#include "app/program_state.h"

namespace kartei {

// Asks the record question: 0 up to the first field's length (at least 5)
// characters of a typed value (kValueCharacters), in the case typed.
std::string askRecord(ProgramState& state);

// Turns a non-empty answer into chosenSlot and returns it; currentSlot
// becomes that slot. When nothing is found, shows "RECORD NOT FOUND." on the
// prompt line, sets chosenSlot to 0, leaves currentSlot as it was and
// returns 0.
int findRecord(ProgramState& state, const std::string& answer);

// Shows the record at chosenSlot on the form headed "RECORD #".
void showChosenRecord(ProgramState& state);

// Asks the record question until it is answered with an empty line, and runs
// `step` for every answer that found a record (chosenSlot set).
void forEachChosenRecord(ProgramState& state, const std::function<void(ProgramState&)>& step);

}  // namespace kartei
