// COM for the GUI thread: an apartment-threaded OLE initialisation that lasts
// as long as this object. The shell's folder dialog and any file type whose
// handler is reached through COM need it on the calling thread.
#pragma once

#include <windows.h>

class COleApartment {
public:
    COleApartment();
    ~COleApartment();
    COleApartment(const COleApartment&) = delete;
    COleApartment& operator=(const COleApartment&) = delete;

    // True when this object's initialisation succeeded (and so will be undone).
    bool IsInitialised() const { return m_bInitialised; }
    HRESULT GetResult() const { return m_hr; }

private:
    HRESULT m_hr;
    bool m_bInitialised;
};
