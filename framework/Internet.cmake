# The internet session, its URL streams and its exception, over WinInet.
target_sources(scrivel_framework PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/InternetUrl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CHttpFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CInternetException.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CInternetFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CInternetSession.cpp
)
target_link_libraries(scrivel_framework PUBLIC wininet)
