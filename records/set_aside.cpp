/*
 * Builds the ten candidate names of a series from baseName in a fixed order and takes the first
 * that the disk does not hold, under which setAsideBytes then writes its bytes.
 */
#include "records/set_aside.h"

#include <vector>

#include "platform/ground/failure.h"

namespace kartei {
namespace {

struct Series {
  std::string_view first;  // extension of the first name
  std::string_view stem;   // of the next ones, followed by 1 to 9
  std::string_view what;   // what the series keeps, for the refusal
};

Series seriesOf(KeptSeries series) {
  if (series == KeptSeries::OldIndex) return {"BAK", "BK", "the old index"};
  return {"SAV", "SV", "the records set aside"};
}

std::vector<std::string> namesOf(const ProgramState& state, const Series& series) {
  std::vector<std::string> names{state.baseName + "." + std::string(series.first)};
  for (char digit = '1'; digit <= '9'; ++digit)
    names.push_back(state.baseName + "." + std::string(series.stem) + digit);
  return names;
}

}  // namespace

std::string freeKeptName(const ProgramState& state, KeptSeries kept) {
  const Series series = seriesOf(kept);
  const std::vector<std::string> names = namesOf(state, series);
  // The lowest free name wins: if NAME.SV1 is removed while NAME.SV2 stays, the next file becomes
  // NAME.SV1, so the digits do not tell which file is older.
  for (const std::string& name : names)
    if (!state.platform.disk.exists(name)) return name;
  failWithDetail(FailureKind::FileAlreadyExists,
                 "every name for " + std::string(series.what) + " is taken (" + names.front() +
                     " to " + names.back() + "): move them away and try again");
}

std::string setAsideBytes(const ProgramState& state, std::string_view bytes) {
  // When all ten names are taken this call fails, so the function is left before anything is
  // written.
  const std::string name = freeKeptName(state, KeptSeries::SetAside);
  state.platform.disk.replaceWhole(name, Bytes(bytes));
  return name;
}

}  // namespace kartei
