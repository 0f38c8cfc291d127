// The command line as the platform reads it: its own options, which say
// where the drives, the printer and the keyboard are and change nothing of
// what a program does, one table in options.cpp:
//
//   [--drive X=DIR]... [--printer TARGET] [--paper letter|a4]
//   [--printer-timeout SECONDS] [--keys FILE] [--screen-out FILE] [--byte-order]
//   --help (or -h) | --version
//
// and, collected as given for the program to read, the options of its
// modes beside the screen (app/program_mode.h).
#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/printing/paper.h"

namespace kartei {

struct PlatformOptions {
  std::array<std::optional<std::filesystem::path>, 4> drives;  // A to D
  std::string printerTarget = "LPT1.PRN";
  std::optional<Paper> paper;  // the system's paper size when not given
  std::chrono::seconds printerTimeout{30};
  std::optional<std::string> keysFile;   // headless mode when set ("-" is standard input)
  std::optional<std::string> screenOut;  // where headless snapshots go
  // --byte-order: the sort program orders texts by their bytes, not by the
  // collation of the user's locale.
  bool byteOrder = false;
  // Set only between kartei and ixorder when one hands over to the other:
  // snapshots are appended to --screen-out and go on counting.
  bool handedOver = false;
  // The descriptor of the database lock that the other program handed on,
  // and what it said of the files with it (DatabaseLock::handedNote).
  std::optional<int> handedLock;
  std::string handedNote;

  bool headless() const { return keysFile.has_value(); }
};

enum class CommandLineAction { Run, Help, Version, Bad };

// An option that the program reads beside the platform's: its name and
// whether a value follows it.
struct ProgramOption {
  std::string_view name;
  bool takesValue = true;
};

// A program's option as given: its name and its value (empty for an option
// that takes none).
struct GivenOption {
  std::string name;
  std::string value;
};

struct CommandLine {
  CommandLineAction action = CommandLineAction::Run;
  PlatformOptions options;
  std::string error;               // for Bad: what was wrong
  std::vector<GivenOption> given;  // the program's options, in the order given
};

// Reads `arguments` in order: the platform's options into `options`, the
// program's into `given`; --help (-h) and --version answer at once, and the
// first option that is neither, or that lacks its value, is Bad.
CommandLine parseCommandLine(const std::vector<std::string>& arguments,
                             std::span<const ProgramOption> programOptions = {});

// The arguments that give `options` to the other program.
std::vector<std::string> optionArguments(const PlatformOptions& options);

// The platform's part of --help: the synopsis of a program on its screen,
// "usage: `program` " and its options over three lines, and the lines that
// say each of its options.
std::string platformSynopsis(const std::string& program);
std::string platformOptionsText();

// What a bad command line prints on standard error: the one line that says
// what is wrong and where to read more, e.g.
//   kartei: --drive wants X=DIR with X one of A to D
//   Try 'kartei --help'.
std::string badCommandLineText(const std::string& program, const std::string& error);

}  // namespace kartei
