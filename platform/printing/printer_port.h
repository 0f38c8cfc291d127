// The printer device "LPT1:", reached through the --printer target. One
// opening of the port is one print job.
//
//   FILE            the bytes are appended to the file (a FIFO or a device
//                   node works too), as sheets pile up in a printer tray; a
//                   symbolic link in its place is never followed, nor a
//                   file of another user's that is none of ours
//                   (platform/ground/file_owners.h): "Permission Denied"
//   |COMMAND        each opening starts `sh -c COMMAND` and writes the bytes
//                   into its standard input
//   FILE.pdf        (".pdf" in any case) the job is printed as sheets (see
//                   print/sheets.h) into a PDF that replaces FILE.pdf when
//                   the job ends; it is written beside it and renamed over it
//   lp, lp:QUEUE    the job is printed as sheets into a PDF and, when it
//                   ends, submitted to the default CUPS destination or QUEUE
//
// The sheets are printed by kartei-print, a program started for the job
// (printing_protocol.h), so that no library of theirs is loaded here.
//
// The bytes sent are held in the port until flush() or close(), and go to
// the target whole. A wait on the target (an opening, a write, the end of a
// command or of a CUPS exchange) that sees no progress for the time-out
// fails with "Device Timeout", and a Break ends it at once as "Break".
// Failures: a target that cannot be opened is "Device Fault" when the port
// is opened; a write that fails is "Device I/O Error", a full disk "Out of
// Paper"; a command that fails, and whatever CUPS refuses, is "Device
// Fault", with what the command wrote on its standard error or the reason
// CUPS gave as the failure's detail. Every other detail names the target
// and the system's reason ("printer: nodir/x.prn: No such file or
// directory").
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "platform/printing/paper.h"

namespace kartei {

struct PrinterSettings {
  Paper paper = Paper::A4;  // for the targets printed as sheets
  std::chrono::milliseconds timeout = std::chrono::seconds(30);
};

class PrinterTarget;

class PrinterPort {
 public:
  explicit PrinterPort(std::string target, PrinterSettings settings = {});
  ~PrinterPort();
  PrinterPort(const PrinterPort&) = delete;
  PrinterPort& operator=(const PrinterPort&) = delete;

  // Starts a job (closing one still open first); fails now when the target
  // cannot be opened.
  void open();
  bool isOpen() const { return job_ != nullptr; }
  // Takes the bytes unchanged, to go out at the next flush.
  void send(std::string_view bytes);
  // The bytes taken so far go out to the target. Nothing when not open.
  void flush();
  // The name of the job, for the targets that have one (CUPS); by default
  // "kartei report".
  void nameJob(std::string title) { title_ = std::move(title); }
  // Flushes and ends the job; for a command, waits for it to finish.
  void close();
  // Ends the job on the way out of a failure: the bytes not yet flushed are
  // dropped, the target is given up (a command gets the end of its input and
  // is stopped if it does not end by itself), and nothing is raised.
  void abandon() noexcept;

  const std::string& target() const { return target_; }

 private:
  std::string target_;
  PrinterSettings settings_;
  std::unique_ptr<PrinterTarget> job_;
  std::string pending_;
  std::string title_;
};

}  // namespace kartei
