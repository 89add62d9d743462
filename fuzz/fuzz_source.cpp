// Documents as written: any bytes read and write back exactly, with items covering every byte once;
// edits chosen by the input change only their lines and write text whose parse is the edited tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "quarl/source.h"

namespace {

void check_cover(const quarl::SourceFile& file) {
    std::size_t at = 0;
    for (const quarl::SyntaxItem& item : file.items()) {
        if (item.span.begin != at || item.span.end < item.span.begin) {
            std::abort();
        }
        at = item.span.end;
    }
    if (at != file.text().size()) {
        std::abort();
    }
}

std::vector<const quarl::Node*> fields_of(const quarl::Node& root) {
    std::vector<const quarl::Node*> found;
    std::vector<const quarl::Node*> pending{&root};
    while (!pending.empty()) {
        const quarl::Node* node = pending.back();
        pending.pop_back();
        for (const quarl::Node* child : node->children()) {
            if (child->type() == quarl::NodeType::Field || child->type() == quarl::NodeType::Section) {
                found.push_back(child);
            }
            pending.push_back(child);
        }
    }
    return found;
}

// One edit chosen by `choice` on a node of the tree; an Error (a refused edit) is a fine outcome.
void edit(quarl::SourceDocument& doc, const quarl::Node& node, std::uint8_t choice) {
    const std::string path = node.fullpath();
    const bool field = node.type() == quarl::NodeType::Field;
    switch (choice % 6) {
        case 0: if (field) doc.set(path, quarl::Value(static_cast<long long>(choice) * 7)); break;
        case 1: if (field) doc.set(path, quarl::Value(std::string("a b#;'") + static_cast<char>(choice))); break;
        case 2: doc.remove(path); break;
        case 3: doc.rename(path, "renamed" + std::to_string(choice)); break;
        case 4: doc.add((field ? path + "_x" : path + "/added"), quarl::Value(1.5)); break;
        case 5: doc.add_section(path + "_s"); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quarl_fuzz::enter_scratch_directory();
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (quarl_fuzz::may_include_outside(text)) {
        return 0;
    }
    quarl::SourceDocument doc = quarl::SourceDocument::from_text(text);
    if (doc.files().front().text() != text) {
        std::abort();
    }
    check_cover(doc.files().front());
    std::vector<const quarl::Node*> nodes;
    try {
        nodes = fields_of(doc.tree());
    } catch (const quarl::Error&) {
        return 0;
    }
    // The last bytes choose up to three edits.
    for (std::size_t i = 0; i < 3 && i < size && !nodes.empty(); ++i) {
        std::uint8_t choice = data[size - 1 - i];
        const quarl::Node* node = nodes[choice % nodes.size()];
        quarl_fuzz::ignore_errors([&] { edit(doc, *node, static_cast<std::uint8_t>(choice / 7)); });
        const quarl::SourceFile& main = doc.files().front();
        check_cover(main);
        // The tree counts positions as if a byte-order mark were not there; so does this parse.
        const std::string& edited = main.text();
        if (quarl_fuzz::may_include_outside(edited)) {
            return 0;  // text this target does not parse; an edit is no fault for making it
        }
        std::unique_ptr<quarl::Node> reread =
            quarl_fuzz::parse_or_null(edited.compare(0, 3, "\xEF\xBB\xBF") == 0 ? edited.substr(3) : edited);
        if (reread == nullptr || reread->render(0, "  ") != doc.tree().render(0, "  ")) {
            std::abort();
        }
        nodes = fields_of(doc.tree());
    }
    return 0;
}
