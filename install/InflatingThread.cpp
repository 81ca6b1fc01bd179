#include "install/InflatingThread.h"

namespace {
bool g_bInflatingThread = true;
}

void SetInflatingThread(bool bOn) { g_bInflatingThread = bOn; }
bool IsInflatingThreadOn() { return g_bInflatingThread; }
