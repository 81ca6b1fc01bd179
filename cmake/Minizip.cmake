# zlib and the unzip interface of its minizip, compiled from the source tree
# that scripts/setup unpacks. Third-party code: built without our warning
# flags. Traditional PKWARE decryption stays compiled in: unzip.c as shipped
# defines NOUNCRYPT itself, so a copy without that definition is compiled.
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

  set(_unzip_source ${SCRIVEL_ZLIB_DIR}/contrib/minizip/unzip.c)
  set(_unzip_copy ${CMAKE_BINARY_DIR}/minizip/unzip.c)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_unzip_source})
  file(READ ${_unzip_source} _unzip_text)
  set(_forced_nouncrypt "#ifndef NOUNCRYPT\n        #define NOUNCRYPT\n#endif\n")
  string(FIND "${_unzip_text}" "${_forced_nouncrypt}" _at)
  if(_at EQUAL -1)
    message(FATAL_ERROR "unzip.c no longer forces NOUNCRYPT as expected; check ${_unzip_source}")
  endif()
  string(REPLACE "${_forced_nouncrypt}" "/* NOUNCRYPT left undefined: decryption compiled in */\n" _unzip_text "${_unzip_text}")
  file(CONFIGURE OUTPUT ${_unzip_copy} CONTENT "${_unzip_text}" @ONLY)

  add_library(scrivel_minizip STATIC
    ${_unzip_copy}
    ${SCRIVEL_ZLIB_DIR}/contrib/minizip/ioapi.c)
  target_include_directories(scrivel_minizip SYSTEM PUBLIC ${SCRIVEL_ZLIB_DIR}/contrib/minizip)
  target_compile_options(scrivel_minizip PRIVATE -w)
  target_link_libraries(scrivel_minizip PUBLIC scrivel_zlib)
endif()
