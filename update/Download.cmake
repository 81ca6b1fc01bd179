# The package download and the log.
list(APPEND SCRIVEL_UPDATE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DownloadFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DownloadProgress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DownloadSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FetchSmallFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UpdateLog.cpp
)
