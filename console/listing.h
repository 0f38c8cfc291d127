// The directory listing on the screen.
#pragma once

#include <string_view>

#include "console/console.h"

namespace kartei {

// Writes the names of the files matching `pattern` ("C:*.HDR") from the
// cursor, each as 12 characters (the name filled to 8, "." or a blank, the
// extension filled to 3), 13 columns apart, a new row when the next entry
// would not fit, and a line end after the last unless at column 1.
// "File not found" (and nothing written) when no file matches.
void listDirectory(Console& console, std::string_view pattern);

// Blanks the ".EXT" of the entries on rows 7 to 11: four blanks at columns
// 9, 22, 35, ... while the column does not exceed the screen width.
void blankListedExtensions(Console& console);

}  // namespace kartei
