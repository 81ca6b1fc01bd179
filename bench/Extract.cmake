# Extraction benchmark: our reader under Wine against Info-ZIP unzip and
# Python's zipfile. Run with: cmake --build BUILD --target bench-extract
add_executable(extract_bench ${CMAKE_CURRENT_LIST_DIR}/ExtractBench.cpp)
target_link_libraries(extract_bench PRIVATE scrivel_install scrivel_controls scrivel_zip scrivel_options psapi)
add_custom_target(bench-extract
  COMMAND ${CMAKE_COMMAND} -E env SCRIVEL_BINARY_DIR=${CMAKE_BINARY_DIR}
          python3 ${CMAKE_CURRENT_LIST_DIR}/extract.py
  DEPENDS extract_bench
  USES_TERMINAL)

# The whole-or-nothing upgrade against the plain item walk:
# cmake --build BUILD --target bench-upgrade
add_custom_target(bench-upgrade
  COMMAND ${CMAKE_COMMAND} -E env SCRIVEL_BINARY_DIR=${CMAKE_BINARY_DIR}
          python3 ${CMAKE_CURRENT_LIST_DIR}/upgrade.py
  DEPENDS extract_bench
  USES_TERMINAL)

# Installed files that already hold their items' bytes, left alone: the
# driver over installed releases of which none, 10% or all files changed:
# scripts/xvfb-session cmake --build BUILD --target bench-unchanged
add_custom_target(bench-unchanged
  COMMAND ${CMAKE_COMMAND} -E env SCRIVEL_BINARY_DIR=${CMAKE_BINARY_DIR}
          python3 ${CMAKE_CURRENT_LIST_DIR}/unchanged.py
  DEPENDS extract_bench
  USES_TERMINAL)
