// The two series of files in which a database keeps bytes it no longer
// uses, so that nothing stored is lost: NAME.BAK, then NAME.BK1 to .BK9,
// for the index a repair replaces; NAME.SAV, then NAME.SV1 to .SV9, for the
// bytes of data records that are no records of the database (set aside by
// a repair) or that lie past its data end record (set aside before a
// command writes over them). A later file never takes an earlier one's
// name; the user removes them.
#pragma once

#include <string>
#include <string_view>

#include "app/program_state.h"

namespace kartei {

enum class KeptSeries { OldIndex, SetAside };

// The first name of `series` that names no file. "File already exists",
// naming the series and what to do, when every name is taken.
std::string freeKeptName(const ProgramState& state, KeptSeries series);

// Writes `bytes` whole under the first free name of the set-aside series,
// durable, and returns that name.
std::string setAsideBytes(const ProgramState& state, std::string_view bytes);

}  // namespace kartei
