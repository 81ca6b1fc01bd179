# The extraction driver against archives from the zip fixtures (tests/zip), and
# the hold that keeps the package unchanged from its check to its extraction.
scrivel_add_gtest(extract_package_tests
  ${CMAKE_CURRENT_LIST_DIR}/ExtractPackageTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UpgradeRecoveryTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PackageHoldTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/zip/ZipTestSupport.cpp
  LIBS scrivel_update
  PROPERTIES FIXTURES_REQUIRED zipfx)
