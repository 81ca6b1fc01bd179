# Our download, check and extraction against bare loops of the same platform
# calls (WinInet, libgcrypt, minizip's miniunz), all built with this toolchain
# and run under the same Wine in one run:
#   cmake --build BUILD --target bench-platform   (needs an X display)
set(_platform ${CMAKE_CURRENT_LIST_DIR}/platform)

add_executable(bare_download ${_platform}/BareDownload.cpp)
target_link_libraries(bare_download PRIVATE scrivel_options wininet psapi)

add_executable(bare_check ${_platform}/BareCheck.cpp)
target_link_libraries(bare_check PRIVATE scrivel_options gcrypt gpg-error ws2_32 psapi)

add_executable(check_bench ${_platform}/CheckBench.cpp)
target_link_libraries(check_bench PRIVATE scrivel_trust scrivel_options psapi)

# miniunz is a peer tool, compiled as minizip ships it (its own unzip.c, with
# NOUNCRYPT, and the Win32 file functions), over the same zlib as our reader.
set(_minizip ${SCRIVEL_ZLIB_DIR}/contrib/minizip)
add_executable(miniunz_bench ${_platform}/TimedMiniunz.cpp
  ${_minizip}/miniunz.c ${_minizip}/unzip.c ${_minizip}/ioapi.c ${_minizip}/iowin32.c)
set_source_files_properties(${_minizip}/miniunz.c PROPERTIES COMPILE_DEFINITIONS main=miniunz_main)
set_source_files_properties(${_minizip}/miniunz.c ${_minizip}/unzip.c ${_minizip}/ioapi.c ${_minizip}/iowin32.c
  PROPERTIES COMPILE_OPTIONS -w)
target_include_directories(miniunz_bench PRIVATE ${_minizip} ${CMAKE_SOURCE_DIR})
target_link_libraries(miniunz_bench PRIVATE scrivel_zlib psapi)
target_link_options(miniunz_bench PRIVATE -static -static-libgcc -static-libstdc++)

# The floor of whole-or-nothing: the same unzip API and zlib as miniunz, and
# per file only a backup link, a flushed staging copy and its rename.
add_executable(bare_floor ${_platform}/BareFloor.cpp
  ${_minizip}/unzip.c ${_minizip}/ioapi.c ${_minizip}/iowin32.c)
target_include_directories(bare_floor SYSTEM PRIVATE ${_minizip})
target_link_libraries(bare_floor PRIVATE scrivel_zlib scrivel_options psapi)

add_custom_target(bench-platform
  COMMAND ${CMAKE_COMMAND} -E env SCRIVEL_BINARY_DIR=${CMAKE_BINARY_DIR}
          python3 ${_platform}/platform_bench.py
  DEPENDS bare_download bare_check check_bench miniunz_bench bare_floor download_bench extract_bench
  USES_TERMINAL)
