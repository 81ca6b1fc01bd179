// The update log, for the fuzz build: the parsers' refusals go nowhere.
#pragma once

#include <windows.h>

inline void UpdateLog(LPCSTR, ...) __attribute__((format(printf, 1, 2)));
inline void UpdateLog(LPCSTR, ...) {}
