/*
 * Keeps one switch for the whole process, on at start.
 */
#include "install/UpgradeFlushes.h"

namespace {
bool g_bFlushes = true;
}

void SetUpgradeFlushes(bool bOn) { g_bFlushes = bOn; }
bool AreUpgradeFlushesOn() { return g_bFlushes; }
