// Everything the system reaches outside itself. ProgramState holds one
// Platform; tests build a virtual one over a disk in memory or a temporary
// directory.
#pragma once

#include "platform/assembly/program_starter.h"
#include "platform/files/disk.h"
#include "platform/ground/clock.h"
#include "platform/printing/printer_port.h"
#include "platform/terminal/terminal_io.h"

namespace kartei {

struct Platform {
  Display& display;
  Keyboard& keyboard;
  Disk& disk;
  PrinterPort& printer;
  const Clock& clock;
  ProgramStarter& starter;
};

}  // namespace kartei
