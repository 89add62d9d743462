# Library sources, and the scanner and parser generated from src/detail/scanner.l and grammar.y.
find_package(FLEX 2.6 REQUIRED)
find_package(BISON 3.8 REQUIRED)

set(QUARL_GENERATED_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${QUARL_GENERATED_DIR})

file(GLOB QUARL_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/detail/*.cpp)

if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/src/detail/grammar.y)
  BISON_TARGET(QuarlGrammar src/detail/grammar.y ${QUARL_GENERATED_DIR}/grammar.cpp
    DEFINES_FILE ${QUARL_GENERATED_DIR}/grammar.h)
  FLEX_TARGET(QuarlScanner src/detail/scanner.l ${QUARL_GENERATED_DIR}/scanner.cpp)
  ADD_FLEX_BISON_DEPENDENCY(QuarlScanner QuarlGrammar)
  list(APPEND QUARL_SOURCES ${BISON_QuarlGrammar_OUTPUTS} ${FLEX_QuarlScanner_OUTPUTS})
endif()
