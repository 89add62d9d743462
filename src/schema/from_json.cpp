/*
 * Converts a JSON object to document text: nested objects become sections, an array of objects
 * becomes repeated sections of one name, and other items become fields. qel_from_json parses the
 * text, then walks the objects from a stack and drives one DocumentWriter, which tracks the open
 * sections and refuses what would not read back. value_of turns an item into the Value that the
 * writer takes. The stack holds pointers into the parsed document, which therefore must stay
 * unchanged during the walk.
 */
#include <climits>
#include <optional>

#include <nlohmann/json.hpp>

#include "json_reading.h"
#include "quarl/document_writer.h"

namespace quarl {

namespace {

// Names keep the order the text gives them.
using nlohmann::ordered_json;

// What DocumentWriter::field takes for a JSON value that is neither an object nor an array of them:
// a scalar, a list of scalars or rows of them (the writer refuses what would not read back).
Value value_of(const ordered_json& item, const std::string& name, const DocumentWriter& writer) {
    auto scalar_of = [&](const ordered_json& element) -> Scalar {
        switch (element.type()) {
            case ordered_json::value_t::boolean:
                return element.get<bool>();
            case ordered_json::value_t::number_integer:
                return element.get<long long>();
            case ordered_json::value_t::number_unsigned:
                // The reader keeps non-negative integers as unsigned. 9223372036854775807 passes;
                // 9223372036854775808 is refused, as it would turn negative when converted.
                if (element.get<unsigned long long>() > static_cast<unsigned long long>(LLONG_MAX)) {
                    writer.refuse(name, "the integer " + element.dump() + " is beyond the range of a 64-bit integer");
                }
                return element.get<long long>();
            case ordered_json::value_t::number_float:
                return element.get<double>();
            case ordered_json::value_t::string:
                return element.get<std::string>();
            // refuse throws, so this case does not run on into the default, and neither leaves the
            // lambda without a value.
            case ordered_json::value_t::null:
                writer.refuse(name, "null has no value to write");
            default:
                writer.refuse(name, "an object or an array is written only at the top of a value");
        }
    };
    if (!item.is_array()) {
        return std::visit([](auto&& held) { return Value(held); }, scalar_of(item));
    }
    // The first element decides the form: in [[1], 2] the 2 is refused as no row, in [1, [2]]
    // scalar_of refuses the inner array. An empty array goes on as an empty list, which the writer
    // refuses.
    bool rows = !item.empty() && item[0].is_array();
    if (!rows) {
        Value::List list;
        for (const ordered_json& element : item) {
            list.push_back(scalar_of(element));
        }
        return Value(std::move(list));
    }
    Value::Rows out;
    for (const ordered_json& row : item) {
        if (!row.is_array()) {
            writer.refuse(name, "rows are written only of lists of numbers");
        }
        out.emplace_back();
        for (const ordered_json& element : row) {
            out.back().push_back(scalar_of(element));
        }
    }
    return Value(std::move(out));
}

// One element that is not an object makes the whole array a value, and value_of then refuses the
// objects in it.
bool is_sections(const ordered_json& item) {
    if (!item.is_array() || item.empty()) {
        return false;
    }
    for (const ordered_json& element : item) {
        if (!element.is_object()) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string qel_from_json(const std::string& json_text) {
    ordered_json document;
    if (std::optional<quarl_detail::JsonRefusal> refused = quarl_detail::read_json(json_text, document)) {
        throw Error(std::vector<ErrorMessage>{
            {{}, refused->line, refused->column, "the text is not JSON: " + refused->reason}});
    }
    if (!document.is_object()) {
        throw Error("the JSON text is not an object: only an object of names becomes a document");
    }
    DocumentWriter writer;
    // An explicit stack of objects, so that documents of any depth convert; each but the top one is
    // a section, opened when it is first reached and closed when it is done.
    struct Open {
        const ordered_json* object;
        ordered_json::const_iterator next;
        const std::string* section;
        bool opened;
    };
    // The top object has no name and counts as opened, so no section lines are written for it.
    std::vector<Open> stack{{&document, document.begin(), nullptr, true}};
    while (!stack.empty()) {
        Open& top = stack.back();
        if (!top.opened) {
            writer.begin_section(*top.section);
            top.opened = true;
        }
        if (top.next == top.object->end()) {
            if (top.section != nullptr) {
                writer.end_section();
            }
            stack.pop_back();
            continue;
        }
        const std::string& name = top.next.key();
        const ordered_json& item = top.next.value();
        // Advanced before any push, because push_back may move the stack and leave `top` dangling.
        // `name` and `item` refer to the document and stay valid.
        ++top.next;
        if (item.is_object()) {
            stack.push_back({&item, item.begin(), &name, false});
        } else if (is_sections(item)) {
            // An array of one object, such as [{"x": 1}], is refused here before its section is
            // begun.
            writer.check_occurrences(name, item.size());
            // Pushed last to first, so the first occurrence ends up on top. Each header waits
            // until its entry is reached: for "a": [{"x": 1}, {"x": 2}] the first section is
            // written and closed before the second begins.
            for (auto occurrence = item.rbegin(); occurrence != item.rend(); ++occurrence) {
                stack.push_back({&*occurrence, occurrence->begin(), &name, false});
            }
        } else {
            writer.field(name, value_of(item, name, writer));
        }
    }
    return writer.text();
}

}  // namespace quarl
