// The schema dialect quarl reads (JSON Schema 2020-12, and 2019-09 and draft-07), restated in the
// draft-07 terms the validator understands, with every keyword either honoured or refused.
#pragma once

#include <filesystem>

#include <nlohmann/json.hpp>

namespace quarl_detail {

// `schema` in draft-07 terms: prefixItems becomes the array form of items (and items next to it
// additionalItems), dependentRequired and dependentSchemas become dependencies, a "$ref" with other
// keywords beside it moves into an allOf (2020-12 applies both), annotations are dropped. Throws
// quarl::Error naming `file` and the JSON pointer of the keyword for a keyword that cannot be
// honoured, a "$ref" that points outside the schema (nothing is ever fetched), a "$schema" of
// another dialect, a value of the wrong kind for its keyword, or nesting deeper than the validator
// can follow.
nlohmann::json to_validator_schema(const nlohmann::json& schema, const std::filesystem::path& file);

}  // namespace quarl_detail
