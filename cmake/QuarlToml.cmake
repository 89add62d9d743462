# toml++, the header-only TOML library the tools read their configuration files with. A source
# distribution ships its headers (in third_party/include, put there by packaging/backend) as it ships
# the schema libraries'; a checkout finds them installed (Debian: libtomlplusplus-dev).
if(EXISTS ${QUARL_SHIPPED_HEADERS_DIR}/toml++/toml.h)
  set(QUARL_TOMLPLUSPLUS_INCLUDE_DIR ${QUARL_SHIPPED_HEADERS_DIR} CACHE PATH "Where toml++/toml.h is")
else()
  find_path(QUARL_TOMLPLUSPLUS_INCLUDE_DIR toml++/toml.h)
endif()
quarl_require(QUARL_TOMLPLUSPLUS_INCLUDE_DIR "toml++ 3" "libtomlplusplus-dev" "tomlplusplus")
add_library(quarl_tomlplusplus INTERFACE)
target_include_directories(quarl_tomlplusplus SYSTEM INTERFACE ${QUARL_TOMLPLUSPLUS_INCLUDE_DIR})
