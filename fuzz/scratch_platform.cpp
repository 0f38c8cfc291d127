/*
 * Builds a throwaway machine for one input and takes it down again. The database files live in
 * memory, under the path of a fresh temporary directory; the real directory of that path serves
 * the printer port. A target stores its input with writeFile or writeDatabase before it runs code
 * on state().
 */
#include "fuzz/scratch_platform.h"

#include <random>

#include "platform/ground/failure.h"

namespace kartei::fuzzing {

namespace {

std::filesystem::path newDirectory() {
  std::random_device random;
  std::filesystem::path directory =
      std::filesystem::temp_directory_path() /
      ("kartei-fuzz-" + std::to_string(random()) + std::to_string(random()));
  std::filesystem::create_directories(directory);
  return directory;
}

}  // namespace

void ScratchPlatform::RefusingStarter::start(const std::string&, std::optional<DatabaseLock>&) {
  fail(FailureKind::IllegalFunctionCall);
}

// Members are made in the order of their declaration: directory_ first, since the paths build on
// it, and state_ last, since it needs the whole platform.
ScratchPlatform::ScratchPlatform()
    : directory_(newDirectory()),
      terminal_(keys_, nullptr),
      disk_(std::make_unique<Disk>(
          memory_,
          std::array<std::filesystem::path, 4>{directory_, directory_, directory_, directory_},
          directory_)),
      printer_(std::make_unique<PrinterPort>((directory_ / "LPT1.PRN").string())),
      platform_(std::make_unique<Platform>(
          Platform{terminal_, terminal_, *disk_, *printer_, clock_, starter_})),
      state_(std::make_unique<ProgramState>(*platform_)) {
  memory_.createDirectories(directory_);
}

ScratchPlatform::~ScratchPlatform() {
  state_.reset();
  // With an error code remove_all reports a failed removal instead of throwing, which in a
  // destructor would end the process.
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

void ScratchPlatform::writeFile(const std::string& name, std::string_view bytes) {
  std::unique_ptr<OpenFile> file;
  std::size_t written = 0;
  if (memory_.open(directory_ / name, Access::WriteOnly, Creation::Create, file) != 0 ||
      file->writeAt(0, bytes, written) != 0)
    fail(FailureKind::DeviceIOError);
}

void ScratchPlatform::writeDatabase(std::string_view input) {
  const std::vector<std::string> parts = splitParts(input, 3);
  writeFile("DB.HDR", parts[0]);
  writeFile("DB.INX", parts[1]);
  writeFile("DB.DTA", parts[2]);
  state().baseName = "C:DB";
}

std::vector<std::string> splitParts(std::string_view input, std::size_t count) {
  constexpr std::string_view kSeparator = "\n=====\n";
  std::vector<std::string> parts;
  // At most count - 1 cuts are made, so a further separator stays in the last part.
  while (parts.size() + 1 < count) {
    const std::size_t cut = input.find(kSeparator);
    if (cut == std::string_view::npos) break;
    parts.emplace_back(input.substr(0, cut));
    input.remove_prefix(cut + kSeparator.size());
  }
  parts.emplace_back(input);
  // Text a, a separator and b cut into 3 give a, b and an empty part, so writeDatabase can index
  // all three.
  parts.resize(count);
  return parts;
}

}  // namespace kartei::fuzzing
