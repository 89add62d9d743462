#include "diagnostics.h"


namespace quarl_tool {

namespace {

// Line `line` (counted from 1) of `text`, without its line end; empty past the end.
std::string line_at(const std::string& text, int line) {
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

}  // namespace

const std::string* SourceTexts::text_of(const std::string& filename) {
    bool is_main = filename == _document.display_name || (filename.empty() && _document.display_name == kStdinName);
    if (is_main) {
        return &_document.joined_text;
    }
    auto [it, inserted] = _files.try_emplace(filename, read_regular_file(filename));
    return it->second ? &*it->second : nullptr;
}

std::optional<std::string> SourceTexts::line_of(const quarl::ErrorMessage& message) {
    const std::string* text = text_of(message.filename.string());
    if (text == nullptr || message.line <= 0) {
        return std::nullopt;
    }
    return line_at(*text, message.line);
}

std::string display_form(const quarl::ErrorMessage& message) {
    if (!message.filename.empty() || message.line <= 0) {
        return message.str();
    }
    quarl::ErrorMessage shown = message;
    shown.filename = kStdinName;
    return shown.str();
}

void print_diagnostics(std::ostream& out, const std::vector<quarl::ErrorMessage>& messages,
                       const Document& document, bool context) {
    SourceTexts sources(document);
    for (const quarl::ErrorMessage& message : messages) {
        out << display_form(message) << '\n';
        if (!context || message.line <= 0) {
            continue;
        }
        std::optional<std::string> line = sources.line_of(message);
        if (!line) {
            continue;
        }
        const std::string& source_line = *line;
        out << "  " << source_line << "\n  ";
        // Tabs stay tabs, so that the caret lines up under the column whatever the tab width.
        for (int i = 0; i + 1 < message.column && i < static_cast<int>(source_line.size()); ++i) {
            out << (source_line[i] == '\t' ? '\t' : ' ');
        }
        out << "^\n";
    }
}

}  // namespace quarl_tool
