// Result codes of the zip layer: one distinct code per failure, never combined.
#pragma once

#include <windows.h>

typedef DWORD ZipResult;

constexpr ZipResult ZIPRES_OK = 0;
constexpr ZipResult ZIPRES_CANT_OPEN = 0x200;
constexpr ZipResult ZIPRES_WRITE_FAILED = 0x400;
constexpr ZipResult ZIPRES_BAD_LOCAL_HEADER = 0x700;
constexpr ZipResult ZIPRES_READ_FAILED = 0x800;
// The item's name, once sanitised, is a device name or holds a ':'.
constexpr ZipResult ZIPRES_BAD_NAME = 0x900;
constexpr ZipResult ZIPRES_WRONG_PASSWORD = 0x1000;
constexpr ZipResult ZIPRES_BAD_INDEX = 0x10000;
constexpr ZipResult ZIPRES_UNPACK_FAILED = 0x5000000;
