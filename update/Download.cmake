# The package download and its signature check.
list(APPEND SCRIVEL_UPDATE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Base64.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DownloadFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DownloadProgress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DownloadRequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DownloadRetry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DownloadSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DownloadStop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Ed25519.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FetchSmallFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HttpHeaderValues.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KeptSignature.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Minisign.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PackageDownload.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PackageHold.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PartialDownload.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReleaseOrder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RequestWorker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TrustedComment.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UpdateLog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VerifyPackage.cpp
)
# Static link order matters: libgcrypt needs libgpg-error, which needs winsock.
list(APPEND SCRIVEL_UPDATE_LIBS gcrypt gpg-error ws2_32)
