# The whole wait and the updater's memory as the release grows: the real
# ScrivelInstaller.exe from the click on Upgrade to scrivel.exe's start, on
# packages of 1,000 to 64,000 small files and one of about 2 GiB:
#   scripts/xvfb-session cmake --build BUILD --target bench-scale
add_executable(peak_working_set ${CMAKE_CURRENT_LIST_DIR}/scale/PeakWorkingSet.cpp)
target_link_libraries(peak_working_set PRIVATE scrivel_options user32 psapi)

add_custom_target(bench-scale
  COMMAND ${CMAKE_COMMAND} -E env SCRIVEL_BINARY_DIR=${CMAKE_BINARY_DIR} SCRIVEL_SOURCE_DIR=${CMAKE_SOURCE_DIR}
          python3 ${CMAKE_CURRENT_LIST_DIR}/scale/scale_bench.py
  DEPENDS ScrivelInstaller start_stamp wininspect peak_working_set extract_bench
  USES_TERMINAL)
