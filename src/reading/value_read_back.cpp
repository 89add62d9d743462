/*
 * Parses the text behind "x = " and keeps the root only when its sole child is a field x; a syntax
 * error or a second item gives null.
 */
#include "value_read_back.h"

#include "quarl/parse.h"

namespace quarl_detail {

std::unique_ptr<quarl::Node> read_back_as_field(const std::string& value_text) {
    try {
        std::unique_ptr<quarl::Node> root = quarl::parse_text("x = " + value_text);
        const quarl::Node* field = root->find("x");
        if (field != nullptr && field->type() == quarl::NodeType::Field && root->children().size() == 1) {
            return root;
        }
    } catch (const quarl::Error&) {
    }
    return nullptr;
}

}  // namespace quarl_detail
