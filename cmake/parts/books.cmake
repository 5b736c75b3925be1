# The manual books are embedded in the program: one assembly file pulls in
# every data/books/*.json.gz with .incbin, beside a sorted table of names.
enable_language(ASM)
set(QUILLON_BOOKS_DIR ${CMAKE_SOURCE_DIR}/data/books)
set(QUILLON_BOOKS_GEN_DIR ${CMAKE_BINARY_DIR}/generated/books)
file(GLOB QUILLON_BOOK_FILES CONFIGURE_DEPENDS ${QUILLON_BOOKS_DIR}/*.json.gz)
add_custom_command(
  OUTPUT ${QUILLON_BOOKS_GEN_DIR}/ManualBooks.S ${QUILLON_BOOKS_GEN_DIR}/ManualBooks.cpp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QUILLON_BOOKS_GEN_DIR}
  COMMAND ${CMAKE_COMMAND} -DINPUT_DIR=${QUILLON_BOOKS_DIR} -DPATTERN=*.json.gz
          -DNAME_PREFIX=Quillon.PHP.Manual.Resources. -DOUTPUT_ASM=${QUILLON_BOOKS_GEN_DIR}/ManualBooks.S
          -DOUTPUT_CPP=${QUILLON_BOOKS_GEN_DIR}/ManualBooks.cpp -DNAMESPACE=Quillon::PHP::Manual
          -DFUNCTION=ManualResources -DHEADER=model/library/ManualResources.h
          -P ${CMAKE_SOURCE_DIR}/tools/resources/embed_resources.cmake
  DEPENDS ${QUILLON_BOOK_FILES} ${CMAKE_SOURCE_DIR}/tools/resources/embed_resources.cmake
  COMMENT "Embedding the manual books"
  VERBATIM)
target_sources(quillon PRIVATE ${QUILLON_BOOKS_GEN_DIR}/ManualBooks.S ${QUILLON_BOOKS_GEN_DIR}/ManualBooks.cpp)
# The assembler does not report .incbin inputs as dependencies.
set_source_files_properties(${QUILLON_BOOKS_GEN_DIR}/ManualBooks.S PROPERTIES OBJECT_DEPENDS "${QUILLON_BOOK_FILES}")
