// A file of ours: one that a run reads and writes as its own. A file that
// another user may have put in one of our names is never opened, so that
// its owner can neither read what goes into it nor change it under us (the
// kernel's protected_regular refuses such a file to an opening that could
// create it, in a directory with the sticky bit):
//   - a file of the user who runs the program, or of the owner of its
//     directory (who may remove or replace any file there anyway), is ours;
//   - in a directory that lets no stranger add files (no sticky bit, not
//     writable by every user), every file is: those who may write there
//     share its databases, as a group does in a directory of its own;
//   - a journal is ours only when it is a regular file of the user or of
//     the owner of the database (its .DTA), wherever it lies: the opening
//     writes its bytes into the database's files.
// The files of the drives (platform/files/disk.h) and the printer file
// follow this one rule.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

namespace kartei {

// Who owns a file or a directory, and what its mode lets every user do.
struct Ownership {
  std::uint32_t owner = 0;     // the owner's user id
  bool regular = true;         // a regular file
  bool sticky = false;         // a directory whose files only their owners may rename or remove
  bool writableByAll = false;  // every user may write it (a directory: add files to it)
};

// As stat tells it.
Ownership ownershipOfStatus(const struct stat& status);

// The user whose files this run creates, the same all through the run
// (the program never changes it).
std::uint32_t runningUser();

// True when the running user owns `file`: a file of ours wherever it lies.
bool isRunningUsersFile(const Ownership& file);

// True when `file`, in `directory`, is a file of ours; `databaseOwner` is
// given for a journal only.
bool isFileOfOurs(const Ownership& file, const Ownership& directory,
                  std::optional<std::uint32_t> databaseOwner = std::nullopt);

// "kartei-other (1001)": a user's name and number, or the number alone.
std::string userText(std::uint32_t user);

// Why `file` in `directory` is none of ours (it names its owner), to follow
// the name of the file.
std::string strangersFileText(const Ownership& file, const Ownership& directory);

}  // namespace kartei
