# Painting of the browse button, read back from real windows under Wine.
add_library(browse_paint_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ExpectedButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PaintProbe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Picture.cpp
)
target_link_libraries(browse_paint_support PUBLIC scrivel_controls scrivel_options GTest::gtest)
# Pictures of the painted button for people to look at.
target_compile_definitions(browse_paint_support PRIVATE SCRIVEL_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")

scrivel_add_gtest(browse_paint_tests
  ${CMAKE_CURRENT_LIST_DIR}/GdiObjectTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PaintCaptionTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PaintFrameTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PaintGlyphTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PaintLeakTest.cpp
  LIBS browse_paint_support)

# Changes the system colours of the whole Wine prefix (Wine keeps them in the
# registry), so nothing else may paint meanwhile.
scrivel_add_gtest(browse_paint_syscolor_tests
  ${CMAKE_CURRENT_LIST_DIR}/PaintSysColorTest.cpp
  LIBS browse_paint_support
  PROPERTIES RUN_SERIAL TRUE)

# The button repainted by real input: pointer and keyboard belong to the whole
# display, so nothing else may run meanwhile.
scrivel_add_gtest(browse_paint_input_tests
  ${CMAKE_CURRENT_LIST_DIR}/PaintInputTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BrowseTestDialog.rc
  LIBS browse_paint_support browse_test_support
  PROPERTIES RUN_SERIAL TRUE)
