# The demo key pair: made once per build folder, never committed. The demo and
# the tests sign packages with its secret key; the exe trusts its public key
# only when configured with SCRIVEL_DEMO_KEY=ON and no SCRIVEL_PUBLIC_KEY.
set(SCRIVEL_DEMO_KEY_DIR ${CMAKE_BINARY_DIR}/demo-key)
set(SCRIVEL_DEMO_PUBLIC_KEY_FILE ${SCRIVEL_DEMO_KEY_DIR}/minisign.pub)
set(SCRIVEL_DEMO_SECRET_KEY_FILE ${SCRIVEL_DEMO_KEY_DIR}/minisign.key)
if(NOT EXISTS ${SCRIVEL_DEMO_PUBLIC_KEY_FILE})
  find_program(MINISIGN minisign REQUIRED)
  file(MAKE_DIRECTORY ${SCRIVEL_DEMO_KEY_DIR})
  execute_process(
    COMMAND ${MINISIGN} -G -W -f -p ${SCRIVEL_DEMO_PUBLIC_KEY_FILE} -s ${SCRIVEL_DEMO_SECRET_KEY_FILE}
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "minisign -G failed (${rc})")
  endif()
endif()
file(STRINGS ${SCRIVEL_DEMO_PUBLIC_KEY_FILE} _pub_lines)
list(GET _pub_lines 1 SCRIVEL_DEMO_PUBLIC_KEY)
