# Library sources, and the scanner and parser generated from src/detail/scanner.l and grammar.y.
find_package(FLEX 2.6 REQUIRED)
find_package(BISON 3.8 REQUIRED)

set(QUARL_GENERATED_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${QUARL_GENERATED_DIR})

file(GLOB QUARL_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/detail/*.cpp)

if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/src/detail/grammar.y)
  # -Werror: a conflict in the grammar (or any other bison warning) fails the build.
  BISON_TARGET(QuarlGrammar src/detail/grammar.y ${QUARL_GENERATED_DIR}/grammar.cpp
    DEFINES_FILE ${QUARL_GENERATED_DIR}/grammar.h
    COMPILE_FLAGS "-Wall -Werror")
  FLEX_TARGET(QuarlScanner src/detail/scanner.l ${QUARL_GENERATED_DIR}/scanner.cpp)
  ADD_FLEX_BISON_DEPENDENCY(QuarlScanner QuarlGrammar)
  list(APPEND QUARL_SOURCES ${BISON_QuarlGrammar_OUTPUTS} ${FLEX_QuarlScanner_OUTPUTS})
  # flex's own fatal-error function is left unused (YY_FATAL_ERROR throws instead), and its tables
  # compare signed and unsigned sizes.
  set_source_files_properties(${FLEX_QuarlScanner_OUTPUTS} PROPERTIES
    COMPILE_OPTIONS "-Wno-unused-function;-Wno-sign-compare;-Wno-unused-parameter")
endif()
