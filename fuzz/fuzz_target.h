// What every fuzz target shares. A target is one function,
// LLVMFuzzerTestOneInput, that hands one input to one reader of outside
// bytes. A Failure is the reader's sound answer to bad bytes; anything else
// that leaves the reader (another exception, a sanitizer report, a broken
// promise checked with `expect`) is a fault that the fuzzer reports.
//
// Built with clang, libFuzzer drives the target; built with the replay
// driver (replay_main.cpp), every file of the corpus and crash directories
// is run once as a test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace kartei::fuzzing {

inline std::string_view inputBytes(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Ends the run as a crash when a reader breaks what it promises.
void expect(bool condition, const char* promise);

}  // namespace kartei::fuzzing
