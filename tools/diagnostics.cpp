#include "diagnostics.h"

#include <algorithm>
#include <map>
#include <optional>

namespace quarl_tool {

namespace {

// Line `line` (counted from 1) of `text`, without its line end; empty past the end.
std::string line_of(const std::string& text, int line) {
    std::size_t start = 0;
    for (int current = 1; current < line; ++current) {
        start = text.find('\n', start);
        if (start == std::string::npos) {
            return {};
        }
        ++start;
    }
    std::size_t end = text.find('\n', start);
    std::string out = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!out.empty() && out.back() == '\r') {
        out.pop_back();
    }
    return out;
}

class SourceTexts {
public:
    explicit SourceTexts(const Document& document) : _document(document) {}

    // The text a location's file name refers to, or null when it cannot be read.
    const std::string* text_of(const std::string& filename) {
        bool is_main = filename == _document.display_name || (filename.empty() && _document.display_name == kStdinName);
        if (is_main) {
            return &_document.joined_text;
        }
        // Only a regular file can be read a second time: a pipe's text went to the parse.
        auto [it, inserted] = _files.try_emplace(filename, read_regular_file(filename));
        return it->second ? &*it->second : nullptr;
    }

private:
    const Document& _document;
    std::map<std::string, std::optional<std::string>> _files;
};

}  // namespace

std::string visible(std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7f) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
        } else if (byte == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            const auto code = static_cast<unsigned char>(text[++i]);
            out += "\\u00";
            out += kHex[code >> 4];
            out += kHex[code & 0xf];
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string display_form(const quarl::ErrorMessage& message) {
    if (!message.filename.empty() || message.line <= 0) {
        return visible(message.str());
    }
    quarl::ErrorMessage shown = message;
    shown.filename = kStdinName;
    return visible(shown.str());
}

void print_diagnostics(std::ostream& out, const std::vector<quarl::ErrorMessage>& messages,
                       const Document& document, bool context) {
    SourceTexts sources(document);
    for (const quarl::ErrorMessage& message : messages) {
        out << display_form(message) << '\n';
        if (!context || message.line <= 0) {
            continue;
        }
        const std::string* text = sources.text_of(message.filename.string());
        if (text == nullptr) {
            continue;
        }
        std::string source_line = line_of(*text, message.line);
        out << "  " << visible(source_line) << "\n  ";
        // Tabs stay tabs, so that the caret lines up under the column whatever the tab width; an
        // escaped byte takes the width of its escape.
        const std::size_t before = std::min(static_cast<std::size_t>(std::max(message.column - 1, 0)), source_line.size());
        for (char c : visible(std::string_view(source_line).substr(0, before))) {
            out << (c == '\t' ? '\t' : ' ');
        }
        out << "^\n";
    }
}

}  // namespace quarl_tool
