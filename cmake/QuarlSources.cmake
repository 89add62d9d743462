# Library sources, and the scanner and parser generated from src/detail/scanner.l and grammar.y.
# A source distribution ships the two generated in generated/ (scripts/sdist.sh puts them there), so
# that building it needs neither flex nor bison; a git checkout always generates them, so that they
# follow every change of scanner.l and grammar.y.
file(GLOB QUARL_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/detail/*.cpp)

set(QUARL_SHIPPED_GENERATED_DIR ${CMAKE_CURRENT_SOURCE_DIR}/generated)
if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/.git AND EXISTS ${QUARL_SHIPPED_GENERATED_DIR}/grammar.cpp)
  set(QUARL_GENERATED_DIR ${QUARL_SHIPPED_GENERATED_DIR})
  set(QUARL_SCANNER_SOURCE ${QUARL_GENERATED_DIR}/scanner.cpp)
  list(APPEND QUARL_SOURCES ${QUARL_GENERATED_DIR}/grammar.cpp ${QUARL_SCANNER_SOURCE})
else()
  find_package(FLEX 2.6 QUIET)
  quarl_require(FLEX_FOUND "flex 2.6 (a source distribution ships the scanner generated)" "flex" "flex")
  find_package(BISON 3.8 QUIET)
  quarl_require(BISON_FOUND "bison 3.8 (a source distribution ships the parser generated)" "bison" "bison")
  set(QUARL_GENERATED_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated)
  file(MAKE_DIRECTORY ${QUARL_GENERATED_DIR})
  # -Werror: a conflict in the grammar (or any other bison warning) fails the build.
  BISON_TARGET(QuarlGrammar src/detail/grammar.y ${QUARL_GENERATED_DIR}/grammar.cpp
    DEFINES_FILE ${QUARL_GENERATED_DIR}/grammar.h
    COMPILE_FLAGS "-Wall -Werror")
  FLEX_TARGET(QuarlScanner src/detail/scanner.l ${QUARL_GENERATED_DIR}/scanner.cpp)
  ADD_FLEX_BISON_DEPENDENCY(QuarlScanner QuarlGrammar)
  set(QUARL_SCANNER_SOURCE ${FLEX_QuarlScanner_OUTPUTS})
  list(APPEND QUARL_SOURCES ${BISON_QuarlGrammar_OUTPUTS} ${FLEX_QuarlScanner_OUTPUTS})
  # What scripts/sdist.sh copies into a source distribution.
  add_custom_target(quarl_generated_sources DEPENDS ${BISON_QuarlGrammar_OUTPUTS} ${FLEX_QuarlScanner_OUTPUTS})
endif()
# flex's own fatal-error function is left unused (YY_FATAL_ERROR throws instead), and its tables
# compare signed and unsigned sizes.
set_source_files_properties(${QUARL_SCANNER_SOURCE} PROPERTIES
  COMPILE_OPTIONS "-Wno-unused-function;-Wno-sign-compare;-Wno-unused-parameter")
