// The failures of the operating system's errors on files: each errno value
// a call of the file system answers becomes one of the system's failures
// ("Disk full", "Disk Write Protect", "Device I/O Error"), with a detail
// line that names the file and gives the system's message.
#pragma once

#include <filesystem>
#include <source_location>
#include <string>
#include <string_view>

namespace kartei {

// The place in a caller that asked for a file, which a failure is raised
// as from.
using Where = std::source_location;

// True for the errors of a disk, a directory or a file that allows no
// writing (a read-only mount, no write permission, an immutable file):
// each is the failure "Disk Write Protect", and a file whose opening for
// writing meets one may still be opened for reading.
bool refusesWriting(int error);

// "C:STOCK.DTA (data/STOCK.DTA)": how failures name a file.
std::string fileSubject(std::string_view dosName, const std::filesystem::path& path);

// Raises the system failure for the errno value `error`, with the detail
// "`subject`: the system's message". ELOOP, which the file system answers
// for a link where a file is named, is "Bad file name" with the detail that
// the link is not followed.
[[noreturn]] void failForErrno(int error, std::string_view subject, Where where = Where::current());

}  // namespace kartei
