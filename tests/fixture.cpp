/*
 * Runs the programs inside a test, with queued keys for the keyboard, a headless terminal for the
 * screen and a disk in memory or in a temporary directory. A test queues keys and calls one of the
 * run methods, which turn the exception that stopped the program into an Ending; screen and files
 * can then be examined. The state is built on the platform and the platform on the devices, so
 * they are made in that order and dropped in reverse.
 */
#include "tests/fixture.h"

#include "app/start_up.h"
#include "console/failure_report.h"
#include "ixorder/sort_program.h"
#include "platform/ground/failure.h"
#include "tests/stock_keys.h"

namespace kartei::testing {

int KeyQueue::nextByte() {
  if (bytes_.empty() || disk_.powerIsCut()) return -1;
  ++taken_;
  // Without the cast a byte above 127 could turn negative, and 255 would look like the -1 that
  // means no key.
  int byte = static_cast<unsigned char>(bytes_.front());
  bytes_.pop_front();
  return byte;
}

DialogueTest::DialogueTest(DiskKind kind)
    : kind_(kind), faults_(kind == DiskKind::InMemory ? memory_ : posixFileSystem()) {
  const std::filesystem::path& directory = directory_.path();
  memory_.createDirectories(directory);
  terminal_ = std::make_unique<HeadlessTerminal>(keys_, nullptr);
  disk_ = std::make_unique<Disk>(diskIn(faults_, directory));
  usePrinter((directory / "LPT1.PRN").string());
}

DialogueTest::~DialogueTest() { state_.reset(); }

// Terminal, disk and remaining keys carry over; only the program's state is new.
void DialogueTest::restart() { state_ = std::make_unique<ProgramState>(*platform_); }

void DialogueTest::usePrinter(const std::string& target) {
  state_.reset();
  platform_.reset();
  printer_ = std::make_unique<PrinterPort>(target);
  platform_ = std::make_unique<Platform>(
      Platform{*terminal_, *terminal_, *disk_, *printer_, clock_, starter_});
  restart();
}

Ending DialogueTest::run(const std::function<void(ProgramState&)>& dialogue) {
  try {
    dialogue(*state_);
    return Ending::Returned;
  } catch (const KeysExhausted&) {
    return Ending::KeysRanOut;
  } catch (const ProgramEnded&) {
    return Ending::Ended;
  } catch (const ControlPassed& passed) {
    handedOverTo_ = passed.program;
    return Ending::HandedOver;
  } catch (const Failure& failure) {
    // The state is kept after a failure, so a test can still read the report from its screen.
    state_->closeAllFiles();
    reportFailure(*state_, failure);
    lastFailure_ = failure.what();
    lastFailureDetail_ = failure.detail();
    return Ending::Failed;
  }
}

Ending DialogueTest::runProgram() {
  // The qualification is needed because the member of the same name hides the free function.
  return run([](ProgramState& state) { kartei::runProgram(state); });
}

Ending DialogueTest::runProgramsInTurn() {
  Ending ending = runProgram();
  while (ending == Ending::HandedOver) {
    // Copied because the next run may overwrite handedOverTo_.
    const std::string program = handedOverTo_;
    restart();
    ending = program == "ixorder" ? run([](ProgramState& state) { runSortProgram(state); })
                                  : runProgram();
  }
  return ending;
}

std::string DialogueTest::screenText(int row) const {
  std::string text = screenRow(row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

bool DialogueTest::screenShows(const std::string& text) const {
  for (int row = 1; row <= kScreenRows; ++row)
    if (contains(screenRow(row), text)) return true;
  return false;
}

int DialogueTest::takeBeeps() {
  int beeps = terminal_->beepCount();
  int seen = beeps - beepsSeen_;
  beepsSeen_ = beeps;
  return seen;
}

std::string DialogueTest::fileBytes(const std::string& name) const {
  if (kind_ == DiskKind::InMemory) {
    if (std::optional<std::string> bytes = memory_.bytesOf(directory_ / name)) return *bytes;
  }
  return directory_.fileBytes(name);
}

void DialogueTest::writeFile(const std::string& name, const std::string& bytes) {
  // The disk in memory is written directly, not through faults_, so a fault plan does not affect a
  // test's own files.
  if (kind_ == DiskKind::SystemDirectory) return directory_.writeFile(name, bytes);
  std::unique_ptr<OpenFile> file;
  std::size_t written = 0;
  if (memory_.open(directory_ / name, Access::WriteOnly, Creation::Create, file) != 0 ||
      file->resize(0) != 0 || file->writeAt(0, bytes, written) != 0)
    ADD_FAILURE() << "cannot write " << name << " on the disk in memory";
}

bool DialogueTest::fileExists(const std::string& name) const {
  if (kind_ == DiskKind::InMemory && memory_.bytesOf(directory_ / name)) return true;
  return std::filesystem::exists(directory_ / name);
}

void DialogueTest::removeFile(const std::string& name) {
  if (kind_ == DiskKind::InMemory) memory_.unlink(directory_ / name);
  std::filesystem::remove(directory_ / name);
}

void DialogueTest::writeEmptyStock() {
  writeFile("STOCK.HDR", textFileBytes(kStockLayout));
  writeFile("STOCK.INX", textFileBytes("\\\r\n"));
}

std::string filledToBlocks(std::string bytes) {
  // Rounds up to a multiple of 128: 129 bytes become 256, while 0 and 128 stay as they are.
  bytes.resize((bytes.size() + 127) / 128 * 128, '\0');
  return bytes;
}

std::string textFileBytes(const std::string& text) { return filledToBlocks(text + '\x1a'); }

}  // namespace kartei::testing
