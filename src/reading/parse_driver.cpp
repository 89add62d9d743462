/*
 * Runs one parse of one text and builds its tree. parse() lets the direct reader try first; where
 * that gives up, its leavings are cleared and the generated scanner and parser read the whole
 * input. The parser pulls tokens through lex(), and its reductions call the build operations,
 * which make nodes, stamp them with file and position, and tie them to the items that wrote them
 * where the options ask for it. Items the parser meets out of text order are held and sorted at
 * the end. Diagnostics found on either way share one limited list, and a list of nodes is settled
 * before a section or the root adopts it.
 */
#include "parse_driver.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <utility>

#include "include_node.h"
#include "paths.h"
#include "node_access.h"

// The scanner generated from scanner.l (reentrant, prefix QEL).
struct yy_buffer_state;
int QELlex_init_extra(quarl_detail::ParseDriver* driver, void** scanner);
yy_buffer_state* QEL_scan_bytes(const char* bytes, int len, void* scanner);
int QELlex(void* scanner);
int QELlex_destroy(void* scanner);

namespace quarl_detail {

using quarl::Field;
using quarl::Node;
using quarl::NodeType;
using quarl::Section;

namespace {

// What the scanner and the grammar report, and the notes that explain it.
const char* const kSyntaxRule = "syntax-error";

}  // namespace

// The message text is all flex hands over, so the kind of failure is told from its wording: flex's
// allocation failures read "out of dynamic memory in ...", and anything else counts as an internal
// fault.
void scanner_fatal_error(const char* message) {
    if (std::strstr(message, "out of") != nullptr) {
        throw std::bad_alloc();
    }
    throw quarl::Error(std::string("internal scanner error: ") + message);
}

void check_input_size(std::size_t size) {
    if (size > kMaxInputSize) {
        throw quarl::Error("input of " + std::to_string(size) + " bytes is too large to parse (at most " +
                           std::to_string(kMaxInputSize) + " bytes, just under 2 GiB)");
    }
}

ParseDriver::ParseDriver(const std::filesystem::path& filename, const std::string& input, const ParseOptions& options)
    : _filename(filename), _input(input), _options(options), _shared_filename(filename) {}

// The view must look at the driver's own string, not at the argument that was moved from. This
// works because _owned_input is declared before _input, and members are initialised in the order
// of declaration.
ParseDriver::ParseDriver(const std::filesystem::path& filename, std::string&& input, const ParseOptions& options)
    : _filename(filename), _owned_input(std::move(input)), _input(_owned_input), _options(options),
      _shared_filename(filename) {}

// Releases the scanner when parse() left by an exception, a way that does not pass its own
// end_scan().
ParseDriver::~ParseDriver() { end_scan(); }

bool ParseDriver::parse() {
    check_input_size(_input.size());
    NodeArena::Scope arena_scope(_arena);
    if (_options.direct_reader) {
        _records_at_once = true;
        if (read_simple_document(*this)) {
            // Having read the whole text is not yet success: the reader may have reported
            // something on the way, such as a duplicate field.
            return !_had_error;
        }
        // The parser starts again at the first byte, so nodes, items and diagnostics of the
        // abandoned attempt must go, or they would appear twice.
        reset_build_state();
    }
    // From here on items go to _held_items, since the parser does not meet them in the order of
    // the text.
    _records_at_once = false;
    begin_scan();
    Parser parser(*this);
    int status = 0;
    try {
        status = parser.parse();
    } catch (...) {
        // What was read up to a failure still makes items.
        record_held_items();
        throw;
    }
    end_scan();
    record_held_items();
    // The parser can reach the end of a text in which lex() recorded stray characters, so its
    // status alone does not tell that the text was without errors.
    return status == 0 && !_had_error;
}

// True says only that the direct reader took the text. Unlike parse(), this does not look at
// _had_error, so the caller has to collect the diagnostics itself, and it checks no size either.
bool ParseDriver::parse_in_pieces(const TextSource& source, std::size_t piece_size) {
    NodeArena::Scope arena_scope(_arena);
    _records_at_once = true;
    return read_simple_document(*this, source, piece_size);
}

void ParseDriver::begin_scan() {
    // Checked here too because begin_scan() can be called without parse(), and the cast to int
    // below relies on it.
    check_input_size(_input.size());
    _scan = ScannerState();
    if (QELlex_init_extra(this, &_scanner) != 0) {
        // Keeps end_scan() from destroying a scanner that was never made.
        _scanner = nullptr;
        throw std::bad_alloc();
    }
    QEL_scan_bytes(_input.data(), static_cast<int>(_input.size()), _scanner);
}

// Destroying the scanner frees its buffer as well.
void ParseDriver::end_scan() {
    if (_scanner != nullptr) {
        QELlex_destroy(_scanner);
        _scanner = nullptr;
    }
}

// ---- Scanner side -------------------------------------------------------------------------------

int ParseDriver::lex(Parser::value_type* value, location* loc) {
    _scan.begin_token();
    int code = QELlex(_scanner);
    loc->begin = _scan.token_begin();
    loc->end = _scan.current();
    // The sections still open, for a note at an end of file that comes too early. A header counts
    // once its ']' has come. Headers and section ends are also items of their own in the source view:
    // the parser reduces them only together with the section's content.
    if (code == Parser::token::SECTION_BEGIN) {
        _header = {std::string(), loc->begin};
    } else if (code == Parser::token::SECTION_PATH) {
        // Copied, not taken: the same text is still moved into the token's value further down.
        _header.name = _scan.token_text();
    } else if (code == ']') {
        _open_sections.push_back(_header);
        note_item(SyntaxEvent::Kind::section_header, _header.at, loc->end);
    } else if (code == Parser::token::SECTION_END) {
        // A section end with no section open must not pop an empty list; it is noted as an item
        // all the same.
        if (!_open_sections.empty()) {
            _open_sections.pop_back();
        }
        note_item(SyntaxEvent::Kind::section_end, loc->begin, loc->end);
    }
    if (_scan.token_has_value()) {
        value->emplace<std::string>(_scan.take_token_text());
    }
    return code;
}

void ParseDriver::lex_error(const char* text) {
    // A text of nothing but stray bytes makes one diagnostic per byte: past the listed ones, no
    // message is built.
    if (count_if_unlisted()) {
        // This early return bypasses the overload that sets the flag otherwise.
        _syntax_error = true;
        return;
    }
    lex_error("unexpected character '" + std::string(text) + "'");
}

void ParseDriver::lex_error(const std::string& message) {
    const position at = _scan.token_begin();
    add_error(quarl::ErrorMessage{_filename, at.line, at.column, message, kSyntaxRule});
    _syntax_error = true;
    // The quoting note is given once a line, however many stray characters the line holds.
    if (message.rfind("unexpected character", 0) == 0 && at.line != _quoting_noted_line &&
        follows_unquoted_value_with_blank(at.line, at.column)) {
        _quoting_noted_line = at.line;
        _errors.push_back(quarl::ErrorMessage{_filename, at.line, at.column,
                                             "note: a value that holds blanks must be quoted: name = '...'",
                                             kSyntaxRule});
    }
}

// Looks only at the text before the stray character. For "a = b c" with the error at column 7 that
// is "a = b ": the value starts at index 4 and a blank follows at 5, within the 6 characters, so
// the answer is true. With no blank after the value's first word, the search runs to the end and
// the answer is false.
bool ParseDriver::follows_unquoted_value_with_blank(int line, int column) {
    if (_line_starts.empty()) {
        _line_starts.push_back(0);
        for (std::size_t i = 0; i < _input.size(); ++i) {
            if (_input[i] == '\n') {
                _line_starts.push_back(i + 1);
            }
        }
    }
    if (line < 1 || static_cast<std::size_t>(line) > _line_starts.size() || column < 1) {
        return false;
    }
    std::size_t start = _line_starts[static_cast<std::size_t>(line) - 1];
    // Lines and columns count from 1, hence the subtractions; the minimum keeps a column past the
    // end of the input from reaching beyond it.
    std::string_view before = _input.substr(start, std::min<std::size_t>(static_cast<std::size_t>(column) - 1,
                                                                        _input.size() - start));
    auto is_blank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t i = 0;
    while (i < before.size() && is_blank(before[i])) {
        ++i;
    }
    std::size_t assign = before.find('=', i);
    // Rules out a line without '=', one with no name before it, a comment and a section header.
    // Once '=' is found at or after i, before[i] is within the text.
    if (assign == std::string_view::npos || assign == i || before[i] == '#' || before[i] == '[') {
        return false;
    }
    std::size_t value = assign + 1;
    while (value < before.size() && is_blank(before[value])) {
        ++value;
    }
    // Nothing written yet, or a value that opens with a quote: advice to quote it would not fit.
    if (value >= before.size() || before[value] == '\'' || before[value] == '"') {
        return false;
    }
    std::size_t blank = value;
    while (blank < before.size() && !is_blank(before[blank])) {
        ++blank;
    }
    return blank < before.size();
}

// ---- Parser side --------------------------------------------------------------------------------

void ParseDriver::record(const location& loc, std::string message) {
    add_error(quarl::ErrorMessage{_filename, loc.begin.line, loc.begin.column, std::move(message), kSyntaxRule});
    _syntax_error = true;
}

void ParseDriver::add_error(quarl::ErrorMessage message) {
    if (!count_if_unlisted()) {
        _errors.push_back(std::move(message));
    }
}

// Safe to call twice for one diagnostic while there is room, as lex_error() does: false leaves the
// list and the count alone. Once the list is full, each call counts one more, so a caller that
// gets true must not go on to add_error().
bool ParseDriver::count_if_unlisted() {
    _had_error = true;
    if (_errors.size() < quarl::kMaxDiagnostics) {
        return false;
    }
    // Past the limit only a count is kept, in one last entry.
    ++_unlisted_errors;
    std::string summary = std::to_string(_unlisted_errors) + " more diagnostic" + (_unlisted_errors == 1 ? "" : "s") +
                          " not listed";
    // The first diagnostic past the limit appends the summary entry ("1 more diagnostic not
    // listed"); later ones rewrite its message ("2 more diagnostics not listed").
    if (_errors.size() == quarl::kMaxDiagnostics) {
        _errors.push_back(quarl::ErrorMessage{_filename, 0, 0, std::move(summary), "too-many-diagnostics"});
    } else {
        _errors.back().message = std::move(summary);
    }
    return true;
}

void ParseDriver::reset_build_state() {
    if (_options.items != nullptr) {
        _options.items->restart();
    }
    if (_options.node_events != nullptr) {
        // The ties hold plain addresses of nodes that are freed with the abandoned tree.
        _options.node_events->clear();
    }
    _held_items.clear();
    _last_item = ItemRecorder::kNoItem;
    _open_header_items.clear();
    _syntax_error_at = {0, 0};
    _errors.clear();
    _unlisted_errors = 0;
    _had_error = false;
    _syntax_error = false;
    _open_sections.clear();
    // Both sets know nodes by address alone. A node made by the next attempt could get the address
    // of a freed one and pass for a ":=" field or a duplicate already reported.
    _override_fields.clear();
    _reported_duplicates.clear();
    _root.reset();
    _scan.take_quoting();
}

void ParseDriver::add_settled_marks(const std::unordered_set<const Node*>& override_fields,
                                    const std::unordered_set<const Node*>& reported_duplicates) {
    _override_fields.insert(override_fields.begin(), override_fields.end());
    _reported_duplicates.insert(reported_duplicates.begin(), reported_duplicates.end());
}

void ParseDriver::report_error(const location& loc, const std::string& message) {
    // Only the first syntax error sets the position; record_held_items() uses it as the point past
    // which items are left out.
    if (_syntax_error_at.line == 0) {
        _syntax_error_at = loc.begin;
    }
    record(loc, message);
    // The innermost section still open is the likeliest to lack its end, so the note points at its
    // header.
    if (message.rfind("syntax error, unexpected end of file", 0) == 0 && !_open_sections.empty()) {
        const OpenSection& open = _open_sections.back();
        _errors.push_back(quarl::ErrorMessage{_filename, open.at.line, open.at.column,
                                             "note: section '" + open.name + "' opened here", kSyntaxRule});
    }
}

std::unique_ptr<Node> ParseDriver::build_comment(std::string text, const location& loc) {
    auto comment =
        std::make_unique<quarl::Comment>(_options.build == Build::tree ? std::move(text) : std::string(), false);
    stamp(*comment, loc);
    // The item must be noted before the tie, which takes the item recorded last.
    note_item(SyntaxEvent::Kind::comment, loc.begin, loc.end);
    tie_to_item(*comment, SyntaxEvent::Kind::comment);
    return comment;
}

// Needs an item recorder: callers check _options.items first. _last_item is the recorder's own
// name for the item when recording at once, but only an index into _held_items otherwise, until
// record_held_items() translates the ties.
void ParseDriver::note_recorded_item(SyntaxEvent event) {
    if (_records_at_once) {
        // The direct reader gives up at the first byte between items that is not a blank or a line end.
        event.blank_before = true;
        _last_item = _options.items->record(event);
    } else {
        _last_item = static_cast<std::uint32_t>(_held_items.size());
        _held_items.push_back(event);
    }
    // A section is built after its content, when _last_item has long moved on to other items, so
    // the header's name is kept on a stack for it.
    if (event.kind == SyntaxEvent::Kind::section_header && _options.node_events != nullptr) {
        _open_header_items.push_back(_last_item);
    }
}

// Say a header at offset 0, a section end at 10 and a field at 4 were held in that order, the
// field being reduced only after the next token was scanned. Sorted by offset they are recorded as
// header, field, end, and item_of maps held index 2 to the second name given and index 1 to the
// third. Ties made with held indices are then rewritten through item_of.
void ParseDriver::record_held_items() {
    if (_options.items == nullptr || _held_items.empty()) {
        return;
    }
    const std::uint32_t stop =
        _syntax_error_at.line > 0 ? _syntax_error_at.offset : std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> order;
    order.reserve(_held_items.size());
    for (std::uint32_t i = 0; i < _held_items.size(); ++i) {
        // An item that ends exactly where the offending token begins is kept.
        if (_held_items[i].end.offset <= stop) {
            order.push_back(i);
        }
    }
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return _held_items[a].begin.offset < _held_items[b].begin.offset;
    });
    std::vector<std::uint32_t> item_of(_held_items.size(), ItemRecorder::kNoItem);
    for (std::uint32_t held : order) {
        // Only a text without syntax errors is known to hold nothing but blanks between its items.
        _held_items[held].blank_before = !_syntax_error;
        item_of[held] = _options.items->record(_held_items[held]);
    }
    if (_options.node_events != nullptr) {
        for (NodeTie& tie : *_options.node_events) {
            // A tie to an item that was left out gets kNoItem, the value item_of starts with.
            tie.index = tie.index < item_of.size() ? item_of[tie.index] : ItemRecorder::kNoItem;
        }
    }
    _held_items.clear();
}

void ParseDriver::tie_to_item(const Node& node, SyntaxEvent::Kind kind) {
    if (_options.node_events == nullptr || _last_item == ItemRecorder::kNoItem) {
        return;
    }
    std::uint32_t item = _last_item;
    // For a header the last recorded item may belong to the section's content, so the innermost
    // open header is used instead.
    if (kind == SyntaxEvent::Kind::section_header) {
        if (_open_header_items.empty()) {
            return;
        }
        item = _open_header_items.back();
    }
    _options.node_events->push_back({&node, item});
}

void ParseDriver::stamp(Node& node, const location& loc) const {
    // Nothing outside this parse can reach its file name until the parse returns.
    NodeAccess::set_location(node, NodeAccess::copy_unshared(_shared_filename), loc.begin.line, loc.begin.column);
}

void ParseDriver::set_root(NodeList items) {
    // The top list of an included file stays unsettled here, because its names have to be settled
    // together with those of the list it is spliced into.
    if (_options.settles_top_list) {
        settle(items, true);
    }
    auto document = std::make_unique<quarl::Root>();
    NodeAccess::adopt_children(*document, std::move(items));
    _root = std::move(document);
}

std::unique_ptr<Node> ParseDriver::wrap_in_sections(const std::vector<std::string>& pieces,
                                                    std::unique_ptr<Node> node, const location& loc,
                                                    SyntaxEvent::Kind kind) {
    // Wraps from the inside out, leaving out the last piece, which names `node` itself: for a, b,
    // c the node c goes into b, and b into a. One piece gives the node back unchanged; `pieces`
    // must not be empty.
    for (std::size_t i = pieces.size() - 1; i-- > 0;) {
        auto section = std::make_unique<Section>(pieces[i]);
        stamp(*section, loc);
        NodeAccess::set_implicit(*section, true);
        tie_to_item(*section, kind);
        section->add_child(std::move(node));
        node = std::move(section);
    }
    return node;
}

std::unique_ptr<Node> ParseDriver::build_section(const std::string& path, NodeList children, const location& loc) {
    // Inner sections are built before the one around them, so the nested lists are settled already
    // and only those changed by a merge need it again.
    settle(children, true);
    const SyntaxEvent::Kind header = SyntaxEvent::Kind::section_header;
    std::unique_ptr<Node> built;
    if (path.find('/') == std::string::npos) {
        // A plain name (the usual case) needs no splitting.
        auto section = std::make_unique<Section>(path);
        stamp(*section, loc);
        NodeAccess::adopt_children(*section, std::move(children));
        tie_to_item(*section, header);
        built = std::move(section);
    } else {
        std::vector<std::string> pieces = split_path(path);
        auto section = std::make_unique<Section>(pieces.back());
        stamp(*section, loc);
        NodeAccess::adopt_children(*section, std::move(children));
        tie_to_item(*section, header);
        built = wrap_in_sections(pieces, std::move(section), loc, header);
    }
    // Popped only now, since the section and its implicit wrappers all tie to this header; the
    // next section built then finds its own. The stack is empty when no ties are kept.
    if (!_open_header_items.empty()) {
        _open_header_items.pop_back();
    }
    return built;
}

std::unique_ptr<Node> ParseDriver::build_scanned_field(std::string path, bool is_override, std::string value,
                                                       const location& loc, const position& value_at) {
    // Taken for every field, so that the quoting of one value is not applied to the next.
    const ValueQuoting quoting = _scan.take_quoting();
    // The parser's value token of a verbatim value ends at its closing quotes; the field's value
    // begins at its opening ones, which the scanner keeps.
    return build_field(std::move(path), is_override, std::move(value), loc,
                       quoting.verbatim ? _scan.verbatim_start() : value_at, quoting);
}

std::unique_ptr<Node> ParseDriver::build_field(std::string&& path, bool is_override, std::string&& value,
                                               const location& loc, const position& value_at, ValueQuoting quoting) {
    // Measured before `path` is moved into the field; the item's name_end needs it below.
    const std::size_t name_size = path.size();
    // A plain name (the usual case) becomes the field's name without splitting.
    std::vector<std::string> pieces;
    bool nested = path.find('/') != std::string::npos;
    if (nested) {
        pieces = split_path(path);
    }
    auto field = std::make_unique<Field>(nested ? std::move(pieces.back()) : std::move(path),
                                         _options.build == Build::tree ? std::move(value) : std::string(),
                                         quoting.verbatim, quoting.quote);
    stamp(*field, loc);
    // The column is kept only for a value that starts on the field's own line. A verbatim value
    // begins after its three opening quotes: in "a = '''x'''" they open at column 5, so the
    // value's column is 8.
    if (value_at.line == loc.begin.line) {
        NodeAccess::set_value_column(*field, value_at.column + (quoting.verbatim ? 3 : 0));
    }
    if (_options.items != nullptr) {
        SyntaxEvent written{SyntaxEvent::Kind::field, loc.begin, loc.end};
        // The full written path counts, not just the last piece: "a/b" at offset 10 ends at 13.
        written.name_end = loc.begin.offset + static_cast<std::uint32_t>(name_size);
        written.value_begin = value_at.offset;
        note_recorded_item(written);
    }
    tie_to_item(*field, SyntaxEvent::Kind::field);
    if (is_override) {
        _override_fields.insert(field.get());
    }
    // Fields on post lines carry the override flag as well, but only ":=" fields enter
    // _override_fields. Without post lines first_post_line is the largest int by default, so the
    // line test does not hold.
    if (is_override || loc.begin.line >= _options.first_post_line) {
        NodeAccess::set_created_by_override(*field, true);
    }
    if (!nested || pieces.size() == 1) {
        return field;
    }
    return wrap_in_sections(pieces, std::move(field), loc, SyntaxEvent::Kind::field);
}

std::unique_ptr<Node> ParseDriver::build_include(std::string path, const location& loc) {
    auto placeholder = std::make_unique<IncludeNode>(std::move(path));
    stamp(*placeholder, loc);
    note_item(SyntaxEvent::Kind::include, loc.begin, loc.end);
    tie_to_item(*placeholder, SyntaxEvent::Kind::include);
    // A count above zero tells the caller that the tree needs the include pass.
    ++_include_count;
    return placeholder;
}

// The carriers of array elements live only until their array's value is joined: made in the arena,
// they would keep its blocks, and the memory of every array read, until the tree is freed.
NodeList ParseDriver::begin_array_row(std::string element) {
    NodeList row;
    NodeArena::Outside carrier_memory;
    row.push_back(std::make_unique<Field>(std::string(), std::move(element), false, '\''));
    // Spacing seen before a row's first element is dropped; its carrier has an empty name.
    _scan.clear_array_spacing();
    return row;
}

void ParseDriver::append_array_element(NodeList& row, std::string element) {
    NodeArena::Outside carrier_memory;
    // The carrier's name holds the spacing before the element and its value the element's text;
    // build_array_value() puts the two together again.
    row.push_back(std::make_unique<Field>(_scan.take_array_spacing(), std::move(element), false, '\''));
    _scan.clear_array_spacing();
}

void ParseDriver::append_array_row(NodeList& rows, NodeList row) {
    // The null entry goes before the row, marking the break between it and the rows already there.
    rows.push_back(nullptr);
    rows.insert(rows.end(), std::make_move_iterator(row.begin()), std::make_move_iterator(row.end()));
}

// The carriers "1", "2" (with two blanks as its name), a null and "3" give '1  2; 3', quotes
// included. Spacing within a row is kept as written, while each row break becomes "; ".
std::string ParseDriver::build_array_value(NodeList elements) {
    std::string text = "'";
    bool after_element = false;
    for (const auto& entry : elements) {
        if (!entry) {
            text += "; ";
            after_element = false;
            continue;
        }
        if (entry->type() == NodeType::Field) {
            const auto& element = static_cast<const Field&>(*entry);
            if (after_element) {
                text += element.name();
            }
            text += element.raw_val();
        }
        // An entry that is not a field adds no text, yet the spacing of the element after it is
        // still written.
        after_element = true;
    }
    text += '\'';
    return text;
}

}  // namespace quarl_detail
