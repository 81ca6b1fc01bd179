// Whether an upgrade forces its files and its journal to the disk in the
// order that survives a power cut. On unless switched off, which only a
// benchmark does, to measure what the order costs.
#pragma once

void SetUpgradeFlushes(bool bOn);
bool AreUpgradeFlushesOn();
