// The name of the downloaded package in the install directory.
#pragma once

const char PACKAGE_FILE_NAME[] = "scrivel.zip";
