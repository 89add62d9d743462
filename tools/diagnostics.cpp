/*
 * Turns parser messages into text for people: the message itself with control bytes made visible,
 * then the source line it points at and a caret, in colour when wanted. print_diagnostics drives
 * the rest: for each message it writes display_form or the coloured variant, then asks one
 * SourceTexts for the line, so the messages of one call share the texts it holds. The colour
 * choice is a single variable for the whole program, so set_colour_choice has to run before the
 * printing it is meant to affect.
 */
#include "diagnostics.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "file_descriptor.h"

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
    // The search above cuts at '\n' only, so a line ending in "\r\n" still carries its '\r', which
    // visible() would print as "\x0d".
    if (!out.empty() && out.back() == '\r') {
        out.pop_back();
    }
    return out;
}

}  // namespace

const std::string* SourceTexts::text_of(const std::string& filename) {
    // An empty file name means the main text only when that came from standard input; otherwise it
    // goes on to the lookups below.
    bool is_main = filename == _document.display_name || (filename.empty() && _document.display_name == kStdinName);
    if (is_main) {
        return &_document.joined_text;
    }
    if (!_document.included_texts.empty()) {
        // The kept texts are keyed by file_identity, so the name has to be converted the same way
        // or a differently written path would miss its entry.
        auto kept = _document.included_texts.find(file_identity(file_path(filename)));
        if (kept != _document.included_texts.end()) {
            return &kept->second;
        }
    }
    // An entry already present is kept, so a file's first text stays the one shown. A failed
    // reading is held as an empty optional and gives null. Elements of a std::map do not move, so
    // returned pointers survive later insertions.
    auto [it, inserted] = _files.try_emplace(filename, read_regular_file(filename));
    return it->second ? &*it->second : nullptr;
}

std::optional<std::string> SourceTexts::line_of(const quarl::ErrorMessage& message) {
    const std::string* text = text_of(message.filename.u8string());
    if (text == nullptr || message.line <= 0) {
        return std::nullopt;
    }
    return line_at(*text, message.line);
}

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

namespace {

ColourChoice colour_choice = ColourChoice::Auto;

constexpr const char* kBold = "\033[1m";
constexpr const char* kBoldRed = "\033[1;31m";
constexpr const char* kBoldMagenta = "\033[1;35m";
constexpr const char* kBoldCyan = "\033[1;36m";
constexpr const char* kBoldGreen = "\033[1;32m";
constexpr const char* kReset = "\033[0m";

// The display form of `message` with its place and kind coloured as the compilers colour theirs: the
// place bold (red for an error, which has no word of its own), "warning:" magenta, "note:" cyan.
void print_coloured(std::ostream& out, const quarl::ErrorMessage& message) {
    std::string shown = display_form(message);
    // Both lengths are taken after escaping, so they can be subtracted. "a.q:3:5: bad" has 12
    // characters and its message 3, which leaves 9 for the place and its trailing space; the space
    // is then written outside the colour.
    std::size_t place_end = shown.size() - visible(message.message).size();
    if (place_end == 0) {
        out << shown;
        return;
    }
    std::string_view text = std::string_view(shown).substr(place_end);
    const char* kind_colour = nullptr;
    std::size_t kind_size = 0;
    for (auto [word, colour] : {std::pair{"warning:", kBoldMagenta}, std::pair{"note:", kBoldCyan}}) {
        if (text.substr(0, std::char_traits<char>::length(word)) == word) {
            kind_colour = colour;
            kind_size = std::char_traits<char>::length(word);
        }
    }
    out << (kind_colour ? kBold : kBoldRed) << shown.substr(0, place_end - 1) << kReset << ' ';
    if (kind_colour) {
        out << kind_colour << text.substr(0, kind_size) << kReset;
    }
    out << text.substr(kind_size);
}

}  // namespace

void set_colour_choice(ColourChoice choice) { colour_choice = choice; }

bool colour_on() {
    // An explicit choice decides alone; the terminal and NO_COLOR count only for Auto.
    if (colour_choice != ColourChoice::Auto) {
        return colour_choice == ColourChoice::Always;
    }
    const char* no_colour = std::getenv("NO_COLOR");
    return quarl_detail::is_terminal(2) && (no_colour == nullptr || *no_colour == '\0');
}

void print_diagnostics(std::ostream& out, const std::vector<quarl::ErrorMessage>& messages,
                       const Document& document, bool context) {
    SourceTexts sources(document);
    const bool colour = colour_on();
    for (const quarl::ErrorMessage& message : messages) {
        if (colour) {
            print_coloured(out, message);
        } else {
            out << display_form(message);
        }
        out << '\n';
        if (!context || message.line <= 0) {
            continue;
        }
        std::optional<std::string> line = sources.line_of(message);
        if (!line) {
            continue;
        }
        const std::string& source_line = *line;
        out << "  " << visible(source_line) << "\n  ";
        // Tabs stay tabs, so that the caret lines up under the column whatever the tab width; an
        // escaped byte takes the width of its escape.
        const std::size_t before = std::min(static_cast<std::size_t>(std::max(message.column - 1, 0)), source_line.size());
        // Column 5 gives four bytes before the caret and column 0 gives none; a column past the
        // end stops at the line's length, which also keeps substr in range.
        for (char c : visible(std::string_view(source_line).substr(0, before))) {
            out << (c == '\t' ? '\t' : ' ');
        }
        out << (colour ? kBoldGreen : "") << '^' << (colour ? kReset : "") << '\n';
    }
}

}  // namespace quarl_tool
