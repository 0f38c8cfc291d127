// A shared library of the system opened at its first use (dlopen) rather
// than bound at every start of the program: a library linked to kartei
// costs each start its symbol look-ups and its own start, for the one mode
// (or the one kind of run: the terminal's) that uses it. Once open it
// stays open for the run.
#pragma once

#include <string>

namespace kartei {

class SharedLibrary {
 public:
  // Opens the library of the file name `fileName` ("libxlsxwriter.so.4"),
  // as the system's loader finds it; `subject` names it in failures
  // ("libxlsxwriter: ..."), a "Device I/O Error" with the loader's words
  // when there is none.
  SharedLibrary(const char* fileName, std::string subject);

  // Sets `function` to the library's function `name`, which the program's
  // header declares as a function of that type (or a pointer to its
  // variable `name`); the same failure when the library has none of that
  // name.
  template <typename Function>
  void bind(const char* name, Function& function) const {
    function = reinterpret_cast<Function>(symbol(name));
  }

 private:
  void* symbol(const char* name) const;

  void* handle_ = nullptr;
  std::string subject_;
};

}  // namespace kartei
