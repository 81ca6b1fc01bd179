// The stream of an http or https URL.
#pragma once

#include "framework/CInternetFile.h"

class CHttpFile : public CInternetFile {
public:
    using CInternetFile::CInternetFile;
};
