# RE2, the pattern engine of schema validation: its own CMake package where it was built from source
# (found through CMAKE_PREFIX_PATH), else its header and library where a system package put them.
# Defines the target re2::re2 and sets QUARL_RE2_FOUND.
find_package(re2 CONFIG QUIET)
if(NOT TARGET re2::re2)
  find_path(QUARL_RE2_INCLUDE_DIR re2/re2.h)
  find_library(QUARL_RE2_LIBRARY re2)
  if(QUARL_RE2_INCLUDE_DIR AND QUARL_RE2_LIBRARY)
    find_package(Threads REQUIRED)
    add_library(re2::re2 UNKNOWN IMPORTED)
    set_target_properties(re2::re2 PROPERTIES
      IMPORTED_LOCATION "${QUARL_RE2_LIBRARY}"
      INTERFACE_INCLUDE_DIRECTORIES "${QUARL_RE2_INCLUDE_DIR}"
      INTERFACE_LINK_LIBRARIES Threads::Threads)
  endif()
endif()
if(TARGET re2::re2)
  set(QUARL_RE2_FOUND TRUE)
else()
  set(QUARL_RE2_FOUND FALSE)
endif()
