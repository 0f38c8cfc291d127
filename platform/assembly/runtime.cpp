#include "platform/assembly/runtime.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/ground/descriptor.h"
#include "platform/ground/failure.h"
#include "platform/ground/own_directory.h"
#include "platform/ground/signals.h"
#include "platform/ground/standard_streams.h"
#include "platform/terminal/headless.h"
#include "platform/terminal/terminal.h"

namespace kartei {

namespace {

std::array<std::filesystem::path, 4> drivesOf(const PlatformOptions& options) {
  std::array<std::filesystem::path, 4> drives;
  const std::filesystem::path current = currentDirectory();
  for (std::size_t i = 0; i < drives.size(); ++i) drives[i] = options.drives[i].value_or(current);
  return drives;
}

// Appends snapshots to the --screen-out file as they come.
class SnapshotFile {
 public:
  SnapshotFile(const std::string& path, bool append)
      : file_(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC),
                     0644)) {
    if (!file_.isOpen()) failForErrno(errno, path);
  }
  void write(const std::string& text) const {
    if (const int error = writeToDescriptor(file_.get(), text))
      failForErrno(error, "the screen snapshots");
  }

 private:
  FileDescriptor file_;
};

int snapshotsAlreadyIn(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  return countSnapshots(contents.str());
}

// Starts the other program in place of this one, with the same options.
// In headless mode the keys not yet used go on as its standard input.
class ExecStarter : public ProgramStarter {
 public:
  ExecStarter(PlatformOptions options, Display& display, HeadlessTerminal* headless,
              FdByteSource* keys)
      : options_(std::move(options)),
        display_(display),
        headless_(headless),
        keys_(keys) {}

  [[noreturn]] void start(const std::string& program, std::optional<DatabaseLock>& lock) override {
    std::filesystem::path path = ownDirectory() / program;
    if (::access(path.c_str(), X_OK) != 0) failForErrno(errno, path.string());
    PlatformOptions handed = options_;
    handed.handedLock.reset();
    handed.handedNote.clear();
    if (lock) {
      handed.handedLock = lock->handOn();
      handed.handedNote = lock->noteToHandOn();
    }
    if (headless_) {
      handKeysOn();
      handed.keysFile.emplace(1, '-');  // standard input
      handed.handedOver = true;
    }
    std::vector<std::string> arguments = optionArguments(handed);
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    display_.restore();
    ::execv(path.c_str(), argv.data());
    failForErrno(errno, path.string());
  }

 private:
  // Puts the unused key bytes back and makes the key stream standard input.
  void handKeysOn() {
    keys_->handBack();
    int unused = headless_->unusedByteCount();
    if (unused > 0)
      ::lseek(keys_->fd(), -static_cast<off_t>(unused), SEEK_CUR);
    else if (headless_->lastByteWasCarriageReturn())
      skipLineFeedOfLastEnter();
    if (keys_->fd() != STDIN_FILENO && ::dup2(keys_->fd(), STDIN_FILENO) < 0)
      failForErrno(errno, "the key file");
  }

  // A CR LF pair is one Enter: the line feed of the last Enter taken must
  // not reach the next program as an Enter of its own. Only a key file that
  // can be seeked is looked at, since a byte read from a pipe cannot be put
  // back.
  void skipLineFeedOfLastEnter() {
    const int fd = keys_->fd();
    if (::lseek(fd, 0, SEEK_CUR) < 0) return;
    char byte = 0;
    if (::read(fd, &byte, 1) == 1 && byte != '\n') ::lseek(fd, -1, SEEK_CUR);
  }

  PlatformOptions options_;
  Display& display_;
  HeadlessTerminal* headless_;
  FdByteSource* keys_;  // in headless mode
};

// The key file, opened; none for "-", standard input.
FileDescriptor openKeys(const std::string& file) {
  if (file == "-") return FileDescriptor();
  FileDescriptor keys(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!keys.isOpen()) failForErrno(errno, file);
  return keys;
}

}  // namespace

struct PlatformRuntime::Parts {
  explicit Parts(PlatformOptions options)
      : disk(posixFileSystem(), drivesOf(options), currentDirectory()),
        printer(options.printerTarget,
                PrinterSettings{options.paper.value_or(systemPaper()), options.printerTimeout}),
        clock(clockOfRun(options.headless())),
        collation(options.byteOrder ? Collation() : Collation::ofEnvironment()) {
    if (options.handedLock) disk.setHandedLock(*options.handedLock, options.handedNote);
    if (options.headless()) {
      keyFile = openKeys(*options.keysFile);
      keyFd = keyFile.isOpen() ? keyFile.get() : STDIN_FILENO;
      keySource.emplace(keyFd);
      if (options.screenOut) {
        int first = options.handedOver ? snapshotsAlreadyIn(*options.screenOut) + 1 : 1;
        snapshots.emplace(*options.screenOut, options.handedOver);
        headless.emplace(
            *keySource, [this](const std::string& text) { snapshots->write(text); }, first);
      } else {
        headless.emplace(*keySource, nullptr);
      }
    } else {
      terminal = std::make_unique<Terminal>();
    }
    starter.emplace(options, display(), headless ? &*headless : nullptr,
                    keySource ? &*keySource : nullptr);
  }
  Display& display() { return headless ? static_cast<Display&>(*headless) : *terminal; }
  Keyboard& keyboard() { return headless ? static_cast<Keyboard&>(*headless) : *terminal; }

  Disk disk;
  PrinterPort printer;
  std::unique_ptr<Clock> clock;
  Collation collation;
  FileDescriptor keyFile;  // the --keys file; none for standard input
  int keyFd = -1;          // where the keys come from
  std::optional<FdByteSource> keySource;
  std::optional<SnapshotFile> snapshots;
  std::optional<HeadlessTerminal> headless;
  std::unique_ptr<Terminal> terminal;
  std::optional<ExecStarter> starter;
};

PlatformRuntime::PlatformRuntime(PlatformOptions options)
    : parts_(std::make_unique<Parts>(std::move(options))) {
  installSignalHandlers();
  platform_ = std::make_unique<Platform>(Platform{parts_->display(), parts_->keyboard(),
                                                  parts_->disk, parts_->printer, *parts_->clock,
                                                  *parts_->starter, parts_->collation});
}

PlatformRuntime::~PlatformRuntime() = default;

}  // namespace kartei
