/*
 * Keeps running totals of GDI objects, updated by the On calls and read by the Get calls.
 */
#include "framework/GdiObjectCount.h"

namespace {
// Painting happens on the GUI thread only, so plain counters suffice.
long g_nLive = 0;
long g_nCreated = 0;
long g_nPeak = 0;
long g_nFailedDeletes = 0;
}

void CGdiObjectCount::OnCreated()
{
    ++g_nCreated;
    // The live count rises first, so the peak includes the new object.
    if (++g_nLive > g_nPeak)
        g_nPeak = g_nLive;
}

void CGdiObjectCount::OnDeleted() { --g_nLive; }

void CGdiObjectCount::OnDeleteFailed() { ++g_nFailedDeletes; }

long CGdiObjectCount::GetLive() { return g_nLive; }
long CGdiObjectCount::GetCreated() { return g_nCreated; }
long CGdiObjectCount::GetPeak() { return g_nPeak; }
long CGdiObjectCount::GetFailedDeletes() { return g_nFailedDeletes; }
void CGdiObjectCount::ResetPeak() { g_nPeak = g_nLive; }
