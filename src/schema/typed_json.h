// The typed view of a document as a JSON value (what a schema judges), and the way back from a place
// in that value to the node that wrote it.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarl/error.h"
#include "quarl/node.h"

namespace quarl_detail {

// A place in the typed view: the node that wrote it (for an element of a list or rows, its field;
// for a name used more than once, its first occurrence), and the value there.
struct TypedPlace {
    std::vector<std::string> tokens;   // property names and array indexes from the top
    const quarl::Node* node = nullptr;
    const nlohmann::json* value = nullptr;
    std::size_t order = 0;             // the node's place in document order
    bool unjudged = false;             // a field whose ${...} expression fails: not judged by a schema
    std::vector<std::size_t> element;  // within a list or rows value: the indexes of the element
};

class TypedDocument {
public:
    // The typed view of `root` (a Root or a Section), as to_json(root, true) writes it; a field whose
    // expression fails is null here. Throws quarl::Error for sections nested too deeply to validate.
    explicit TypedDocument(const quarl::Node& root);

    const nlohmann::json& instance() const { return _instance; }

    // The place that `tokens` (names of objects' members, decimal indexes of arrays' elements) reach;
    // as far as they lead when one names nothing.
    TypedPlace place(const std::vector<std::string>& tokens) const;

    // Where `place` was written, without a message; for the document itself its first line.
    quarl::ErrorMessage location(const TypedPlace& place) const;

private:
    nlohmann::json value_of(const quarl::Node& container, int depth);

    const quarl::Node& _root;
    nlohmann::json _instance;
    std::unordered_map<const quarl::Node*, std::size_t> _order;
    std::unordered_set<const quarl::Node*> _failed;
};

}  // namespace quarl_detail
