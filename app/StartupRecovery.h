// At start, before the dialog: an upgrade of the start directory that was
// cut short (the process killed, the machine off) is finished, rolled back
// when it was not complete, its leftovers removed when it was.
#pragma once

#include <string>

// False when an unfinished upgrade stays unfinished because the directory
// needs rights that this user has not given (or that the elevated instance
// could not use): the dialog must not offer Upgrade then.
bool RecoverAtStart(const std::string& startDirectory);

// The elevated instance's task: the recovery of installDir, as an exit code.
int RecoverElevated(const std::string& installDir);
