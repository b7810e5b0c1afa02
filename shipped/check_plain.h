// The plain-text check: whether files hold any text of a strings file, as bytes or as UTF-16LE.
#pragma once

namespace tallyvane {

// Looks for every non-empty text of the strings file at stringsPath in each of the fileCount
// files; a hit is reported on standard error by file, entry and offset, never with its text.
// Returns 0 when no file holds one, 1 when some file does, 2 when a file cannot be read.
int checkPlain(const char* stringsPath, int fileCount, const char* const* files);

}  // namespace tallyvane
