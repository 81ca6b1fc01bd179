// A file that an upgrade left in place, because it already held exactly its
// item's bytes: once the upgrade is marked complete, it takes the attributes
// and times that extracting the item would have given it.
#pragma once

#include <windows.h>

#include <string>

#include "install/UpgradeJournalFormat.h"

// The attributes that SetFileAttributes sets: those that tell whether a
// file left alone has its item's attributes already.
const DWORD SETTABLE_ATTRIBUTES = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED |
                                  FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_TEMPORARY;

// The attributes that a file made for an item of these attributes has: its
// read-only, hidden and system bits, and the archive bit that every file
// the system makes gets.
DWORD AttributesOfExtractedFile(DWORD dwItemAttributes);

// Gives the file that a JOURNAL_LEFT_ALONE record names (relative to
// installDir) the record's times and attributes. True when it has them now,
// or when no file stands at its path any more (nothing is set then). False,
// with the Win32 error set, when they cannot be set (a program holds the
// file, say): the caller tries again later. A file that is held for a moment
// is waited for, as an extracted file is. With bUnlessSet, a file that has
// the record's attributes and write time already is taken to have been set
// (by a recovery that was cut short), and is skipped.
bool SetLeftAloneFile(const std::string& installDir, const JournalRecord& record, bool bUnlessSet = false);
