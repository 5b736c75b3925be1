# The address the formatter's refusal text asks users to report to; empty
# (no such sentence) unless a build names one.
set(QUILLON_FORMATTER_REPORT_ADDRESS "" CACHE STRING "Where users report a formatting that changed their code")
if(QUILLON_FORMATTER_REPORT_ADDRESS)
  set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/features/formatter/EditHelper.cpp APPEND PROPERTY
               COMPILE_DEFINITIONS "QUILLON_FORMATTER_REPORT_ADDRESS=\"${QUILLON_FORMATTER_REPORT_ADDRESS}\"")
endif()
