# The user's whole wait: the real ScrivelInstaller.exe from the click on
# Upgrade to the start of scrivel.exe, against the bare loops of the same work
# (download, check, miniunz) in the same run:
#   scripts/xvfb-session cmake --build BUILD --target bench-wait
# A windowed program (GUI subsystem), as Scrivel is.
add_executable(start_stamp WIN32 ${CMAKE_CURRENT_LIST_DIR}/wait/StartStamp.cpp)
target_link_libraries(start_stamp PRIVATE scrivel_options shell32)
add_executable(status_times ${CMAKE_CURRENT_LIST_DIR}/wait/StatusTimes.cpp)
target_link_libraries(status_times PRIVATE scrivel_options user32)

add_custom_target(bench-wait
  COMMAND ${CMAKE_COMMAND} -E env SCRIVEL_BINARY_DIR=${CMAKE_BINARY_DIR} SCRIVEL_SOURCE_DIR=${CMAKE_SOURCE_DIR}
          python3 ${CMAKE_CURRENT_LIST_DIR}/wait/wait_bench.py
  DEPENDS ScrivelInstaller start_stamp wininspect bare_download bare_check miniunz_bench
  USES_TERMINAL)

# Where that wait goes, from the status texts and the install directory seen
# from outside (one run each, not a benchmark figure):
#   scripts/xvfb-session cmake --build BUILD --target bench-wait-tail
add_custom_target(bench-wait-tail
  COMMAND ${CMAKE_COMMAND} -E env SCRIVEL_BINARY_DIR=${CMAKE_BINARY_DIR} SCRIVEL_SOURCE_DIR=${CMAKE_SOURCE_DIR}
          python3 ${CMAKE_CURRENT_LIST_DIR}/wait/wait_tail.py
  DEPENDS ScrivelInstaller start_stamp status_times wininspect
  USES_TERMINAL)
