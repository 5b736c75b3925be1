# The book tool (tools/books): turns the generator's JSON into the embedded
# books with the program's own reader and writer. Built with everything so
# that it keeps compiling; only tools/books/generate.sh runs it.
add_executable(quillon-books ${CMAKE_SOURCE_DIR}/tools/books/BookTool.cpp ${CMAKE_SOURCE_DIR}/tools/books/PackageBook.cpp)
target_link_libraries(quillon-books PRIVATE quillon)
set_target_properties(quillon-books PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools/books)
quillon_warnings(quillon-books)
