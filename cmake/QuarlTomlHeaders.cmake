# toml++, with which the tool reads TOML (from-toml), used header-only: the tool links no further
# library. A source distribution ships its headers beside the schema libraries' (third_party/include);
# a checkout finds them installed (Debian: libtomlplusplus-dev). The target quarl_toml carries them.
if(EXISTS ${QUARL_SHIPPED_HEADERS_DIR}/toml++/toml.h)
  set(QUARL_TOMLPLUSPLUS_INCLUDE_DIR ${QUARL_SHIPPED_HEADERS_DIR} CACHE PATH "Where toml++/toml.h is")
else()
  find_path(QUARL_TOMLPLUSPLUS_INCLUDE_DIR toml++/toml.h)
endif()
quarl_require(QUARL_TOMLPLUSPLUS_INCLUDE_DIR "toml++ 3" "libtomlplusplus-dev" "tomlplusplus")
add_library(quarl_toml INTERFACE)
target_include_directories(quarl_toml SYSTEM INTERFACE ${QUARL_TOMLPLUSPLUS_INCLUDE_DIR})
# Header-only, without the formatters, which nothing here uses: less to compile.
target_compile_definitions(quarl_toml INTERFACE TOML_HEADER_ONLY=1 TOML_ENABLE_FORMATTERS=0)
