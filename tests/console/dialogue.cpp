/*
 * Runs a console dialogue on typed keys against a disk in memory or a temporary directory, and
 * gives the test what came of it. The constructor builds terminal, disk, printer and platform, but
 * leaves the state null, so a fixture must call restart() before it runs anything. runToEnd turns
 * the exceptions that end a dialogue into an Ending and keeps the failure texts for later
 * questions.
 */
#include "tests/console/dialogue.h"

#include "console/failure_report.h"
#include "platform/ground/failure.h"

namespace kartei::testing {

int KeyQueue::nextByte() {
  if (bytes_.empty() || disk_.powerIsCut()) return -1;
  ++taken_;
  // Through unsigned char, so that a byte of 255 comes out as 255 and not as the -1 that means no
  // more keys.
  int byte = static_cast<unsigned char>(bytes_.front());
  bytes_.pop_front();
  return byte;
}

VirtualPlatformTest::VirtualPlatformTest(DiskKind kind)
    : kind_(kind), faults_(kind == DiskKind::InMemory ? memory_ : posixFileSystem()) {
  const std::filesystem::path& directory = directory_.path();
  memory_.createDirectories(directory);
  terminal_ = std::make_unique<HeadlessTerminal>(keys_, nullptr);
  disk_ = std::make_unique<Disk>(diskIn(faults_, directory));
  connectPrinter((directory / "LPT1.PRN").string());
}

VirtualPlatformTest::~VirtualPlatformTest() { state_.reset(); }

void VirtualPlatformTest::usePrinter(const std::string& target) {
  connectPrinter(target);
  restart();
}

void VirtualPlatformTest::connectPrinter(const std::string& target) {
  // The state is built on the platform and the platform on the printer, so they are taken down in
  // that order before the printer is replaced. The state stays null until the next restart().
  state_.reset();
  platform_.reset();
  printer_ = std::make_unique<PrinterPort>(target);
  platform_ = std::make_unique<Platform>(
      Platform{*terminal_, *terminal_, *disk_, *printer_, clock_, starter_, collation_});
}

Ending VirtualPlatformTest::runToEnd(const std::function<void()>& dialogue) {
  try {
    dialogue();
    return Ending::Returned;
  } catch (const KeysExhausted&) {
    return Ending::KeysRanOut;
  } catch (const ControlPassed& passed) {
    handedOverTo_ = passed.program;
    return Ending::HandedOver;
  } catch (const Failure& failure) {
    // Files are closed before the report is drawn, and the report needs the state, which therefore
    // outlives the failure.
    closeFiles();
    reportFailure(*state_, failure);
    lastFailure_ = failure.what();
    lastFailureDetail_ = failure.detail();
    return Ending::Failed;
  }
}

std::string VirtualPlatformTest::screenText(int row) const {
  std::string text = screenRow(row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

bool VirtualPlatformTest::screenShows(const std::string& text) const {
  for (int row = 1; row <= kScreenRows; ++row)
    if (contains(screenRow(row), text)) return true;
  return false;
}

int VirtualPlatformTest::takeBeeps() {
  int beeps = terminal_->beepCount();
  // The terminal's count only serves as a running total: with 3 beeps seen and 5 counted, the
  // answer is 2.
  int seen = beeps - beepsSeen_;
  beepsSeen_ = beeps;
  return seen;
}

std::string VirtualPlatformTest::fileBytes(const std::string& name) const {
  if (kind_ == DiskKind::InMemory) {
    if (std::optional<std::string> bytes = memory_.bytesOf(directory_ / name)) return *bytes;
  }
  // Also reached with a disk in memory when it lacks the file, as with LPT1.PRN.
  return directory_.fileBytes(name);
}

void VirtualPlatformTest::writeFile(const std::string& name, const std::string& bytes) {
  if (kind_ == DiskKind::SystemDirectory) return directory_.writeFile(name, bytes);
  std::unique_ptr<OpenFile> file;
  std::size_t written = 0;
  // Cutting to length 0 first keeps the tail of a longer old content out of a shorter new one.
  if (memory_.open(directory_ / name, Access::WriteOnly, Creation::Create, file) != 0 ||
      file->resize(0) != 0 || file->writeAt(0, bytes, written) != 0)
    ADD_FAILURE() << "cannot write " << name << " on the disk in memory";
}

bool VirtualPlatformTest::fileExists(const std::string& name) const {
  if (kind_ == DiskKind::InMemory && memory_.bytesOf(directory_ / name)) return true;
  return std::filesystem::exists(directory_ / name);
}

void VirtualPlatformTest::removeFile(const std::string& name) {
  if (kind_ == DiskKind::InMemory) memory_.unlink(directory_ / name);
  // Removing a file that is not there is no error here, so both places can be tried.
  std::filesystem::remove(directory_ / name);
}

}  // namespace kartei::testing
