// The placeholder of one "!include path" line, made by the parse driver and replaced by the include
// walk with the included file's content; it never remains in a returned tree.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "node_access.h"
#include "quarl/node.h"

namespace quarl_detail {

class IncludeNode : public quarl::Node {
public:
    explicit IncludeNode(std::string path) : _path(std::move(path)) {}
    // A placeholder passes for a blank line wherever the tree is walked before it is replaced.
    quarl::NodeType type() const override { return quarl::NodeType::Blank; }
    std::string render(int, const std::string&) const override { return {}; }
    std::unique_ptr<quarl::Node> clone() const override {
        auto copy = std::make_unique<IncludeNode>(_path);
        NodeAccess::copy_location(*copy, *this);  // errors about the include are placed at its line
        return copy;
    }

    // The include path as written after "!include".
    const std::string& include_path() const { return _path; }

private:
    std::string _path;
};

}  // namespace quarl_detail
