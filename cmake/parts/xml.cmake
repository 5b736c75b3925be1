# The XML reader of test discovery (PHPUnit configuration files). Only its
# parser and path queries are used, with DTDs, entities and network access off.
# Its headers are given to the one file that reads XML, so that the flags of
# every other file stay as they were.
find_package(LibXml2 REQUIRED)
set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/features/tests/TestCaseDiscoverer.cpp APPEND PROPERTY INCLUDE_DIRECTORIES ${LIBXML2_INCLUDE_DIRS})
target_link_libraries(quillon PUBLIC ${LIBXML2_LIBRARIES})
