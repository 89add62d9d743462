// Any bytes either parse or raise quarl::Error; whatever parses renders into text that parses again,
// without diagnostics, to a tree of the same shape, and rendering that tree gives the same text.
// Bytes holding a NUL are read as two files: the text before it includes the text after it at every
// "!include" line, so that trees made of included files render into text that parses again too; and
// where the text with the included text written in place of each include line parses as well, both
// give the same sections and fields.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lexical_rules.h"
#include "parse_request.h"
#include "source_reading.h"
#include "fuzz_support.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& text) {
    std::fprintf(stderr, "round trip broken: %s\n--- rendered ---\n%s\n---\n", what, text.c_str());
    std::abort();
}

// What two trees are compared by: everything a rendering writes, or only their sections and fields
// with their raw values (comments and blank lines aside).
enum class Compared { everything, values };

// The children of `node` that are compared. For everything, each run of adjacent blank lines counts
// once: empty lines separated only by carriage returns read as several Blank nodes, which render as
// one run of empty lines.
std::vector<const quarl::Node*> compared_children(const quarl::Node& node, Compared compared) {
    std::vector<const quarl::Node*> out;
    for (const quarl::Node* child : node.children()) {
        const quarl::NodeType type = child->type();
        const bool kept = compared == Compared::everything
                              ? !(type == quarl::NodeType::Blank && !out.empty() &&
                                  out.back()->type() == quarl::NodeType::Blank)
                              : type == quarl::NodeType::Section || type == quarl::NodeType::Field;
        if (kept) {
            out.push_back(child);
        }
    }
    return out;
}

// The same node kinds, names and raw values in the same order; for everything also the same verbatim
// flags, quote characters and comment texts.
bool same_tree(const quarl::Node& a, const quarl::Node& b, Compared compared) {
    std::vector<std::pair<const quarl::Node*, const quarl::Node*>> pending{{&a, &b}};
    while (!pending.empty()) {
        auto [x, y] = pending.back();
        pending.pop_back();
        if (x->type() != y->type() || x->path() != y->path()) {
            return false;
        }
        if (x->type() == quarl::NodeType::Field) {
            auto* fx = static_cast<const quarl::Field*>(x);
            auto* fy = static_cast<const quarl::Field*>(y);
            if (fx->raw_val() != fy->raw_val() ||
                (compared == Compared::everything &&
                 (fx->is_verbatim() != fy->is_verbatim() || fx->quote() != fy->quote()))) {
                return false;
            }
        }
        if (compared == Compared::everything && x->type() == quarl::NodeType::Comment &&
            static_cast<const quarl::Comment*>(x)->text() != static_cast<const quarl::Comment*>(y)->text()) {
            return false;
        }
        auto cx = compared_children(*x, compared);
        auto cy = compared_children(*y, compared);
        if (cx.size() != cy.size()) {
            return false;
        }
        for (std::size_t i = 0; i < cx.size(); ++i) {
            pending.emplace_back(cx[i], cy[i]);
        }
    }
    return true;
}

// `text` with each include line replaced by the included text, in the order the parse expands them,
// the same `reads` counting as in parse_with_include. False when a text does not read as items.
bool inline_includes(const std::string& text, const std::string& included, int& reads, std::string& out) {
    quarl_detail::FileReading reading = quarl_detail::read_items({}, text);
    if (!reading.diagnostics.empty()) {
        return false;
    }
    for (const quarl::SyntaxItem& item : reading.items) {
        if (item.kind != quarl::ItemKind::Include) {
            out.append(text, item.span.begin, item.span.size());
            continue;
        }
        std::string content = ++reads <= 8 ? included : std::string();
        content.erase(0, quarl_detail::byte_order_mark_size(content));
        if (!inline_includes(content, included, reads, out)) {
            return false;
        }
        if (!out.empty() && out.back() != '\n') {
            out += '\n';
        }
    }
    return true;
}

// The main text with every include read as `included`, or null when it is rejected. Nothing is read
// from disk; past a few includes the files are empty, since an included text that includes "d/x.i"
// names a new file at every level.
std::unique_ptr<quarl::Node> parse_with_include(const std::string& main, const std::string& included) {
    int reads = 0;
    auto texts = [&included, &reads](const std::filesystem::path&, std::string& text) {
        text = ++reads <= 8 ? included : std::string();
        return true;
    };
    try {
        const std::vector<std::string> none;
        quarl_detail::IncludeTexts held = texts;
        quarl_detail::ParseRequest request = quarl_detail::request_for(
            quarl_detail::ParseRequest::Source::content_of_file, "main.i", &main, none, none);
        request.include_texts = &held;
        return quarl_detail::read_document(request);
    } catch (const quarl::Error&) {
        return nullptr;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::size_t split = text.find('\0');
    std::unique_ptr<quarl::Node> root = split == std::string::npos
                                            ? quarl_fuzz::parse_or_null(text)
                                            : parse_with_include(text.substr(0, split), text.substr(split + 1));
    if (!root) {
        return 0;
    }
    if (split != std::string::npos) {
        int reads = 0;
        std::string inline_text;
        std::unique_ptr<quarl::Node> inline_root;
        if (inline_includes(text.substr(0, split), text.substr(split + 1), reads, inline_text)) {
            inline_root = quarl_fuzz::parse_or_null(inline_text);
        }
        if (inline_root && !same_tree(*root, *inline_root, Compared::values)) {
            fail("the included text gives other values than the same text written in place", inline_text);
        }
    }
    const std::string rendered = root->render(0, "  ");
    std::unique_ptr<quarl::Node> again;
    try {
        again = quarl::parse_text(rendered, {}, {});
    } catch (const quarl::Error& error) {
        fail(error.what(), rendered);
    }
    if (!same_tree(*root, *again, Compared::everything)) {
        fail("the reparsed tree has another shape", rendered);
    }
    if (again->render(0, "  ") != rendered) {
        fail("rendering is not idempotent", rendered);
    }
    return 0;
}
