# The package download and the log.
list(APPEND SCRIVEL_UPDATE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DigestedWrites.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DownloadFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DownloadProgress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DownloadRequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DownloadRetry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DownloadSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DownloadStop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DownloadTries.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DownloadTryResult.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FetchSmallFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HttpHeaderValues.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PackageDownload.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PackageFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PartialDownload.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RequestWorker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UpdateLog.cpp
)
