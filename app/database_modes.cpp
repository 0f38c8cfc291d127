#include "app/database_modes.h"

#include <unistd.h>

#include <stdexcept>

#include "app/hand_off.h"
#include "app/layout_file.h"
#include "app/run.h"
#include "platform/assembly/runtime.h"
#include "platform/files/database_files.h"
#include "platform/files/errno_failures.h"
#include "platform/ground/failure.h"
#include "platform/ground/standard_streams.h"

namespace kartei {

void refuseMissingDatabase(const ProgramState& state, std::string_view more) {
  if (!isDefined(state)) failMissingDatabase(state, more);
}

void failMissingDatabase(const ProgramState& state, std::string_view more) {
  const std::string layout = databaseFileName(state.baseName, DatabaseFile::layout);
  const std::string why =
      state.platform.disk.exists(layout) ? layout + " holds no layout" : "there is no " + layout;
  // The message alone: a line of "File not found" before it would say less.
  failWithMessage(FailureKind::FileNotFound,
                  state.baseName + " is no database: " + why + std::string(more));
}

int runDatabaseJob(const ModeCall& call, const DatabaseJob& job) {
  if (!isBaseName(call.database))
    return refuseCommandLine(call.program,
                             call.database +
                                 " is not a database name: a drive letter A to D, a colon "
                                 "and 1 to 8 letters or digits, e.g. C:STOCK");
  PlatformOptions options = call.options;
  options.keysFile = "/dev/null";  // no keyboard: nothing may wait for a key
  try {
    PlatformRuntime runtime(options);
    ProgramState state(runtime.platform());
    state.baseName = call.database;
    // Written out when the job ends, before any failure is.
    MessageWriter out(STDOUT_FILENO);
    MessageWriter err(STDERR_FILENO);
    const int status = job(state, out, err);
    // Closed as the screen's END closes them: the emptied journal goes too.
    state.closeAllFiles();
    // What the job did stands; a report that could not be written is a
    // failure all the same.
    if (const int error = out.finish()) failForErrno(error, "standard output");
    return status;
  } catch (const Failure& failure) {
    writeFailure(call.program, failure, FailureLines::MessageAndDetail);
    return kExitFailure;
  } catch (const std::exception& error) {
    // A fault of the program itself: reported all the same, the files closed.
    writeFailure(call.program, programFault(error), FailureLines::MessageAndDetail);
    return kExitFailure;
  }
}

}  // namespace kartei
