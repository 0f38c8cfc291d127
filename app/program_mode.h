// The modes beside the screen: a program's main hands its table of them to
// the runner (app/run.h), each row the option that chooses the mode, the
// options it takes and the routine that runs it, in the manner of a table
// of commands. Modes touch no terminal, write their reports to standard
// output and their reasons to standard error, and exit 0 on success, 1 on
// a failure and 2 on a bad command line.
//
// The runner reads the command line against the platform's options and
// every mode's, and refuses before any mode runs: two modes at a time ("one
// mode at a time"), and an option that the mode chosen (or the screen, when
// none is) does not take ("--to belongs to --export").
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assembly/options.h"

namespace kartei {

// An option of a mode: its name, whether a value follows it, and, where the
// modes that take it are not what a refusal should name, what it names
// instead ("--force belongs to --export", though --alter takes it too).
struct ModeOption {
  std::string_view name;
  bool takesValue = true;
  std::string_view belongsTo = {};
};

// What a mode was started with.
struct ModeCall {
  std::string program;
  PlatformOptions options;
  std::string database;            // the value of the mode's option, e.g. C:STOCK
  std::vector<GivenOption> given;  // the mode's own options, in the order given

  // Whether `name` was given.
  bool has(std::string_view name) const;
  // The value `name` was last given, if it was.
  std::optional<std::string> value(std::string_view name) const;
  // Every value `name` was given, in the order given.
  std::vector<std::string> values(std::string_view name) const;
};

// A row of a program's table of modes.
struct ProgramMode {
  std::string_view option;                  // e.g. "--check"; its value is the database
  std::span<const ModeOption> options;      // those it takes beside the platform's
  std::span<const std::string_view> usage;  // its lines of the synopsis of --help
  std::string_view help;                    // its lines of the options of --help
  // Runs the mode: its exit status.
  int (*run)(const ModeCall& call);
};

// The bad command line `error` on standard error, with the hint to
// `program --help`; status 2.
int refuseCommandLine(const std::string& program, const std::string& error);

}  // namespace kartei
