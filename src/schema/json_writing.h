// The JSON object of a tree, for to_json and for the forms that write more beside each value.
#pragma once

#include <functional>
#include <string>

#include "quarl/node.h"

namespace quarl_detail {

// The place that wrote field `node`, written beside its value.
using OriginOf = std::function<std::string(const quarl::Node&)>;

// to_json(root, typed, compact), with each field written as {"value": <value>, "origin": "<place>"}
// when `origin_of` is given.
std::string json_of(const quarl::Node& root, bool typed, bool compact, const OriginOf& origin_of);

}  // namespace quarl_detail
