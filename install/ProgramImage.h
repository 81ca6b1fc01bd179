// Files that Windows may map as a running program's code.
#pragma once

#include <string>

// True for a name with the extension of a program or of code that a program
// loads (.exe, .dll, ...): while that program runs, the file can be renamed
// but not replaced, deleted or opened for writing.
bool IsProgramImage(const std::string& name);
