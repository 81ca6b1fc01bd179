// The elevated instance's recovery of an install directory that an upgrade
// left unfinished.
#pragma once

#include <string>

// The recovery of installDir, as the elevated instance's exit code.
int RecoverElevated(const std::string& installDir);
