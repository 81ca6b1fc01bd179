target_sources(scrivel_framework PRIVATE ${CMAKE_CURRENT_LIST_DIR}/CFileDialog.cpp)
target_link_libraries(scrivel_framework PUBLIC comdlg32)
