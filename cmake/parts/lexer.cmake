# The PHP lexer's scanner is generated from its rule file by re2c (UCS-2 code
# units, start conditions) into the build directory.
find_program(RE2C_EXECUTABLE re2c REQUIRED)
set(QUILLON_LEXER_GEN_DIR ${CMAKE_BINARY_DIR}/generated/lexer)
add_custom_command(
  OUTPUT ${QUILLON_LEXER_GEN_DIR}/PhpLexer.cpp ${QUILLON_LEXER_GEN_DIR}/PhpLexerConditions.h
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QUILLON_LEXER_GEN_DIR}
  COMMAND ${RE2C_EXECUTABLE} -W -c -w -g --no-generation-date
          -t ${QUILLON_LEXER_GEN_DIR}/PhpLexerConditions.h
          -o ${QUILLON_LEXER_GEN_DIR}/PhpLexer.cpp
          ${CMAKE_SOURCE_DIR}/src/parser/PhpLexer.re
  DEPENDS ${CMAKE_SOURCE_DIR}/src/parser/PhpLexer.re
  COMMENT "Generating the PHP scanner with re2c"
  VERBATIM)
target_sources(quillon PRIVATE ${QUILLON_LEXER_GEN_DIR}/PhpLexer.cpp)
target_include_directories(quillon PRIVATE ${QUILLON_LEXER_GEN_DIR})
# The generated dispatch reads its character on every path, which GCC does not see.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set_source_files_properties(${QUILLON_LEXER_GEN_DIR}/PhpLexer.cpp PROPERTIES COMPILE_OPTIONS -Wno-maybe-uninitialized)
endif()
