// Counts the GDI objects made and deleted through this framework's wrapper
// types, so that leaks can be seen where GetGuiResources reports nothing.
#pragma once

class CGdiObjectCount {
public:
    static void OnCreated();
    static void OnDeleted();       // DeleteObject succeeded
    static void OnDeleteFailed();  // DeleteObject failed: the object is still alive

    static long GetLive();     // made and not yet deleted
    static long GetCreated();  // made since the process started
    static long GetPeak();     // most alive at once since the last ResetPeak
    static long GetFailedDeletes();  // deletions that failed since the process started
    static void ResetPeak();
};
