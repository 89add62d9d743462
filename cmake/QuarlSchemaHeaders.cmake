# The header-only libraries of schema validation, valijson and nlohmann-json. A source distribution
# ships the two (in third_party/include, put there by packaging/backend) and builds with those, so that
# installing it needs neither and a cross or old-glibc compiler sees none of the system's headers; a
# checkout finds them installed (Debian: libvalijson-dev, nlohmann-json3-dev).
set(QUARL_SHIPPED_HEADERS_DIR ${CMAKE_CURRENT_LIST_DIR}/../third_party/include)
if(EXISTS ${QUARL_SHIPPED_HEADERS_DIR}/nlohmann/json.hpp AND EXISTS ${QUARL_SHIPPED_HEADERS_DIR}/valijson/validator.hpp)
  set(QUARL_NLOHMANN_JSON_INCLUDE_DIR ${QUARL_SHIPPED_HEADERS_DIR} CACHE PATH "Where nlohmann/json.hpp is")
  set(QUARL_VALIJSON_INCLUDE_DIR ${QUARL_SHIPPED_HEADERS_DIR} CACHE PATH "Where valijson/validator.hpp is")
else()
  find_path(QUARL_NLOHMANN_JSON_INCLUDE_DIR nlohmann/json.hpp)
  find_path(QUARL_VALIJSON_INCLUDE_DIR valijson/validator.hpp)
endif()
quarl_require(QUARL_NLOHMANN_JSON_INCLUDE_DIR "nlohmann-json 3" "nlohmann-json3-dev" "nlohmann_json")
quarl_require(QUARL_VALIJSON_INCLUDE_DIR "valijson" "libvalijson-dev" "valijson")
