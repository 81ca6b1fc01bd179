#include "framework/COleApartment.h"

#include <ole2.h>

COleApartment::COleApartment() : m_hr(::OleInitialize(/*pvReserved=*/nullptr)), m_bInitialised(SUCCEEDED(m_hr)) {}

COleApartment::~COleApartment()
{
    // Every successful call (S_FALSE included: already initialised on this
    // thread) is balanced by exactly one release.
    if (m_bInitialised)
        ::OleUninitialize();
}
