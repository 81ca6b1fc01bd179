# zlib and the unzip interface of its minizip, compiled from the source tree
# that scripts/setup unpacks. Third-party code: built without our warning
# flags. Traditional PKWARE decryption stays compiled in (no NOUNCRYPT).
set(SCRIVEL_ZLIB_DIR ${CMAKE_SOURCE_DIR}/third_party/zlib-1.3.1 CACHE PATH
    "zlib 1.3.1 source tree (with contrib/minizip)")
if(NOT EXISTS ${SCRIVEL_ZLIB_DIR}/zlib.h OR NOT EXISTS ${SCRIVEL_ZLIB_DIR}/contrib/minizip/unzip.c)
  message(FATAL_ERROR "zlib 1.3.1 sources not found in ${SCRIVEL_ZLIB_DIR}; run scripts/setup")
endif()

if(NOT TARGET scrivel_zlib)
  add_library(scrivel_zlib STATIC
    ${SCRIVEL_ZLIB_DIR}/adler32.c
    ${SCRIVEL_ZLIB_DIR}/crc32.c
    ${SCRIVEL_ZLIB_DIR}/inffast.c
    ${SCRIVEL_ZLIB_DIR}/inflate.c
    ${SCRIVEL_ZLIB_DIR}/inftrees.c
    ${SCRIVEL_ZLIB_DIR}/zutil.c)
  target_include_directories(scrivel_zlib SYSTEM PUBLIC ${SCRIVEL_ZLIB_DIR})
  target_compile_options(scrivel_zlib PRIVATE -w)

  add_library(scrivel_minizip STATIC
    ${SCRIVEL_ZLIB_DIR}/contrib/minizip/unzip.c
    ${SCRIVEL_ZLIB_DIR}/contrib/minizip/ioapi.c)
  target_include_directories(scrivel_minizip SYSTEM PUBLIC ${SCRIVEL_ZLIB_DIR}/contrib/minizip)
  target_compile_options(scrivel_minizip PRIVATE -w)
  target_link_libraries(scrivel_minizip PUBLIC scrivel_zlib)
endif()
