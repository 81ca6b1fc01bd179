# Owned GDI objects and memory DCs, with a count of those alive.
target_sources(scrivel_framework PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CGdiObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMemDC.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GdiObjectCount.cpp
)
