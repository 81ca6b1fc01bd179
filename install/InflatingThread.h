// Whether the extraction inflates the items on a thread of its own, ahead of
// the thread that writes them. On unless switched off, which only a
// benchmark does, to measure what the second thread gives.
#pragma once

void SetInflatingThread(bool bOn);
bool IsInflatingThreadOn();
