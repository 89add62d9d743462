// Describes parsed trees and parse failures as plain strings, so that tests read as tables.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "parse_driver.h"
#include "quarl/error.h"
#include "quarl/node.h"
#include "quarl/parse.h"
#include "node_access.h"

namespace quarl_test {

// One line per node, indented two blanks per level:
//   "[a] 1:1" (section), "[a]* 1:1" (implicit section), "x = 1 2:3" (field; ":=" never shows, the
//   tree does not keep it), "x = '''v''' 1:1" (verbatim), "# c 3:1" (comment), "blank". With
//   `value_details`, a field also shows the column of its value ("@5") and "+" when an override created it.
inline std::string dump(const quarl::Node& top, bool value_details = false) {
    std::string out;
    struct Item {
        const quarl::Node* node;
        int depth;
    };
    std::vector<Item> pending;
    auto push_children = [&](const quarl::Node& node, int depth) {
        auto children = node.children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            pending.push_back({*it, depth});
        }
    };
    push_children(top, 0);
    while (!pending.empty()) {
        Item item = pending.back();
        pending.pop_back();
        const quarl::Node& node = *item.node;
        std::string line(static_cast<std::size_t>(item.depth) * 2, ' ');
        std::string where = " " + std::to_string(node.line()) + ":" + std::to_string(node.column());
        switch (node.type()) {
            case quarl::NodeType::Section: {
                const auto& section = static_cast<const quarl::Section&>(node);
                line += "[" + section.path() + "]" + (section.is_implicit() ? "*" : "") + where;
                break;
            }
            case quarl::NodeType::Field: {
                const auto& field = static_cast<const quarl::Field&>(node);
                std::string quotes = field.is_verbatim() ? std::string(3, field.quote()) : "";
                line += field.path() + " = " + quotes + field.raw_val() + quotes + where;
                if (value_details) {
                    line += " @" + std::to_string(field.value_column()) + (quarl_detail::NodeAccess::created_by_override(field) ? "+" : "");
                }
                break;
            }
            case quarl::NodeType::Comment:
                line += static_cast<const quarl::Comment&>(node).text() + where;
                break;
            case quarl::NodeType::Blank:
                line += "blank";
                break;
            default:
                line += "?";
        }
        out += line + "\n";
        if (node.type() == quarl::NodeType::Section) {
            push_children(node, item.depth + 1);
        }
    }
    return out;
}

// The tree parse_text makes of `input`, dumped; or "error: " and the error's text.
inline std::string parse_dump(const std::string& input, const std::vector<std::string>& pre = {},
                              const std::vector<std::string>& post = {}) {
    try {
        return dump(*quarl::parse_text(input, pre, post));
    } catch (const quarl::Error& e) {
        return std::string("error: ") + e.what();
    }
}

// The direct reader alone over `text`, held whole (piece_size 0) or handed out in pieces of
// `piece_size` bytes; `read` tells whether it took the text. The driver holds the tree and reports.
inline std::unique_ptr<quarl_detail::ParseDriver> read_directly(const std::string& text, std::size_t piece_size,
                                                                bool& read) {
    auto driver =
        std::make_unique<quarl_detail::ParseDriver>("in.i", piece_size == 0 ? std::string(text) : std::string());
    std::size_t given = 0;
    quarl_detail::TextSource source = [&](std::string& held, std::size_t max) {
        std::size_t count = std::min(max, text.size() - given);
        held.append(text, given, count);
        given += count;
        return count;
    };
    read = piece_size == 0 ? quarl_detail::read_simple_document(*driver) : driver->parse_in_pieces(source, piece_size);
    return driver;
}

// The diagnostics of a parse of `input` as "line:column message", or empty when it succeeds.
inline std::vector<std::string> parse_errors(const std::string& input) {
    try {
        quarl::parse_text(input);
    } catch (const quarl::Error& e) {
        std::vector<std::string> out;
        for (const auto& m : e.messages()) {
            out.push_back(std::to_string(m.line) + ":" + std::to_string(m.column) + " " + m.message);
        }
        return out;
    }
    return {};
}

}  // namespace quarl_test
