# The package download and its signature check, against a loopback server of
# our own: with_http_server.py starts one per test process on a free port,
# passes it in SCRIVEL_HTTP_PORT, and serves the signature fixtures, which it
# has make_signature_fixtures.py make once per build folder.
set(_signature_fixtures ${CMAKE_CURRENT_BINARY_DIR}/signature-fixtures)
set(_saved_emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
set(CMAKE_CROSSCOMPILING_EMULATOR
  ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/support/with_http_server.py
  --prepare ${CMAKE_CURRENT_SOURCE_DIR}/make_signature_fixtures.py
  --dir ${_signature_fixtures} --lifetime 600 -- ${CMAKE_BINARY_DIR}/wine-run)
scrivel_add_gtest(download_tests
  ${CMAKE_CURRENT_LIST_DIR}/DownloadDigestTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DownloadFileTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DownloadHoldTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DownloadProgressTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DownloadRequestTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DownloadRestartTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DownloadResumeTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DownloadStopTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SignatureFetchRetryTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VerifyPackageTest.cpp
  LIBS scrivel_trust ws2_32)
set(CMAKE_CROSSCOMPILING_EMULATOR "${_saved_emulator}")

# The package assembled from the kept one, against a server of its own that
# serves the package pairs make_delta_fixtures.py makes.
set(_delta_fixtures ${CMAKE_CURRENT_BINARY_DIR}/delta-fixtures)
set(CMAKE_CROSSCOMPILING_EMULATOR
  ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/support/with_http_server.py
  --prepare ${CMAKE_CURRENT_SOURCE_DIR}/make_delta_fixtures.py
  --dir ${_delta_fixtures} --lifetime 600 -- ${CMAKE_BINARY_DIR}/wine-run)
scrivel_add_gtest(delta_download_tests
  ${CMAKE_CURRENT_LIST_DIR}/DeltaDownloadTest.cpp
  LIBS scrivel_trust ws2_32)
set(CMAKE_CROSSCOMPILING_EMULATOR "${_saved_emulator}")
