// The record commands. Each returns to the menu when its first question is
// answered with an empty line.
#pragma once

#include "app/program_state.h"

namespace kartei {

// ADD: takes new records one after another, each into the first free entry
// from firstFreeSlot on or at the end, typed on the adding form, confirmed
// (after any rounds of correction) and then stored. An empty first field
// ends the command with nothing more written; so does a full database
// ("DATABASE FULL." on the prompt line) before anything is written.
void addCommand(ProgramState& state);
// DIS: shows each chosen record.
void displayCommand(ProgramState& state);
// MOD: lets the user retype fields of each chosen record and, once
// confirmed, stores it in place: same slot, same data record, its entry
// rebuilt from the new values. Nothing is written on "N".
void modifyCommand(ProgramState& state);
// DEL: shows each chosen record and, on the answer DELETE, frees its entry
// and fills its data record with "/". slotCount and currentSlot stay.
void deleteCommand(ProgramState& state);

}  // namespace kartei
