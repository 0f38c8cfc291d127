/*
 * Judges from owner and mode bits whether a file is ours, and words the refusal. The rule works on
 * plain Ownership values and asks the system only for the running user's id.
 */
#include "platform/ground/file_owners.h"

#include <pwd.h>
#include <unistd.h>

#include <array>

namespace kartei {

Ownership ownershipOfStatus(const struct stat& status) {
  return {static_cast<std::uint32_t>(status.st_uid), S_ISREG(status.st_mode),
          (status.st_mode & S_ISVTX) != 0, (status.st_mode & S_IWOTH) != 0};
}

std::uint32_t runningUser() {
  static const auto user = static_cast<std::uint32_t>(::geteuid());
  return user;
}

bool isRunningUsersFile(const Ownership& file) { return file.owner == runningUser(); }

bool isFileOfOurs(const Ownership& file, const Ownership& directory,
                  std::optional<std::uint32_t> databaseOwner) {
  // For a journal the directory counts for nothing, not even its owner.
  if (databaseOwner)
    return file.regular && (isRunningUsersFile(file) || file.owner == *databaseOwner);
  // With user 1000 running, a file of user 1001 in root's directory of mode 1777 is refused; in
  // one of mode 0775 it is ours.
  const bool strangersMayAdd = directory.sticky || directory.writableByAll;
  return isRunningUsersFile(file) || file.owner == directory.owner || !strangersMayAdd;
}

std::string userText(std::uint32_t user) {
  passwd entry{};
  passwd* found = nullptr;
  // pw_name points into this buffer. An entry that does not fit leaves `found` null, and the
  // number stands alone.
  std::array<char, 4096> buffer{};
  ::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found);
  const std::string number = std::to_string(user);
  return found ? std::string(found->pw_name) + " (" + number + ")" : "user " + number;
}

std::string strangersFileText(const Ownership& file, const Ownership& directory) {
  return "belongs to " + userText(file.owner) + ", not to " + userText(runningUser()) +
         ", who runs kartei, in a directory " +
         (directory.sticky ? "with the sticky bit" : "that every user may write") +
         ": a file that another user may have put there is not opened";
}

}  // namespace kartei
