# DownloadFile against curl on a 64 MiB package from the loopback server:
# cmake --build BUILD --target bench_download (needs an X display).
add_executable(download_bench ${CMAKE_CURRENT_LIST_DIR}/download/DownloadBench.cpp)
target_link_libraries(download_bench PRIVATE scrivel_trust scrivel_update scrivel_options)
add_custom_target(bench_download
  COMMAND ${CMAKE_COMMAND} -E env python3 ${CMAKE_CURRENT_LIST_DIR}/download/download_bench.py ${CMAKE_BINARY_DIR}
  DEPENDS download_bench
  USES_TERMINAL)
