# The extraction driver over the zip archive reader.
list(APPEND SCRIVEL_UPDATE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ExtractPackage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UpgradeJournal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UpgradeJournalFormat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UpgradeRecovery.cpp)
list(APPEND SCRIVEL_UPDATE_LIBS scrivel_zip)
