/*
 * Runs the show, change and delete loops: each command hands one step to forEachChosenRecord,
 * which calls it with chosenSlot already set.
 */
#include "records/record_commands.h"

#include "console/line_editor.h"
#include "records/index_files.h"
#include "records/record_choice.h"
#include "records/record_form.h"

namespace kartei {
namespace {

void modifyChosenRecord(ProgramState& state) {
  state.slotNo = state.chosenSlot;
  state.dataRecordNo = entryDataRecord(readIndexEntry(state, state.slotNo));
  loadRecord(state, state.dataRecordNo);
  modifyFields(state);
  // Until here the edits live only in the state's field values, so "N" leaves the stored record
  // untouched.
  if (confirmRecord(state) == "Y") storeRecord(state);
}

void deleteChosenRecord(ProgramState& state) {
  showChosenRecord(state);
  // The pairs are ranges, D to E, L and T in either case: just the letters of DELETE.
  setInputRule(state, "DEdeLLllTTtt", upTo(6), Case::upper);
  if (askPressEnter(state, "Type 'DELETE', or") == "DELETE") deleteEntry(state, state.chosenSlot);
}

}  // namespace

void displayCommand(ProgramState& state) { forEachChosenRecord(state, showChosenRecord); }

void modifyCommand(ProgramState& state) { forEachChosenRecord(state, modifyChosenRecord); }

void deleteCommand(ProgramState& state) { forEachChosenRecord(state, deleteChosenRecord); }

}  // namespace kartei
