// The state of one parse of one text: the scanner's positions and buffers, the build operations the
// parser calls on its reductions, the diagnostics collected on the way and the finished root.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "item_recorder.h"
#include "location.h"
#include "parse_options.h"
#include "scanner_state.h"
#include "node_arena.h"
#include "grammar.h"
#include "quarl/error.h"
#include "quarl/node.h"
#include "quarl/parse.h"

namespace quarl_detail {

// Stops a scan that flex cannot continue (no memory for a buffer, or an internal fault of its tables):
// throws std::bad_alloc for the first and quarl::Error for the second, instead of ending the process.
[[noreturn]] void scanner_fatal_error(const char* message);

// The longest text the scanner accepts (its lengths are ints, and it appends two bytes).
constexpr std::size_t kMaxInputSize = quarl::kMaxTextSize;
// Throws Error when `size` bytes are more than the scanner can take.
void check_input_size(std::size_t size);

// Appends up to `max` further bytes of a text to `held` and returns how many; 0 at the end of the text.
using TextSource = std::function<std::size_t(std::string& held, std::size_t max)>;

// A node of the tree and the item that wrote it: the name the item recorder gave the item, or
// kDroppedNode for a node that settling dropped (its address may be taken by a node made later).
// A document keeps one for each node of its files' trees, so they are packed: twelve bytes, not
// sixteen (the members are read by value; nothing takes their address).
#pragma pack(push, 4)
struct NodeTie {
    const quarl::Node* node;
    std::uint32_t index;
};
#pragma pack(pop)
static_assert(sizeof(NodeTie) == sizeof(const quarl::Node*) + sizeof(std::uint32_t), "a tie is packed");
constexpr std::uint32_t kDroppedNode = static_cast<std::uint32_t>(-1);

// One entry of the table that settling uses to find the same name among siblings.
struct NameSlot {
    std::string_view name;
    std::size_t index = static_cast<std::size_t>(-1);  // the kept sibling; all ones for an empty slot
};

class ParseDriver {
public:
    using Build = ParseOptions::Build;

    // Parses `input` in place: the text must outlive the driver.
    ParseDriver(const std::filesystem::path& filename, const std::string& input, const ParseOptions& options = {});
    // Parses a text of its own.
    ParseDriver(const std::filesystem::path& filename, std::string&& input, const ParseOptions& options = {});
    ParseDriver(const ParseDriver&) = delete;
    ParseDriver& operator=(const ParseDriver&) = delete;
    ~ParseDriver();

    // Runs the parse; true when the parser accepted the whole text and no diagnostic was recorded.
    // Throws Error for a text longer than kMaxInputSize, std::bad_alloc when memory runs out.
    bool parse();
    // Builds the tree of the text that `source` hands out with the direct reader alone (see
    // read_simple_document); false, leaving state that reset_build_state() clears, where the text
    // must be parsed whole instead. The driver's own input is not used.
    bool parse_in_pieces(const TextSource& source, std::size_t piece_size);
    // Sets where the post lines begin, for a text handed out in pieces that learns it on the way.
    void set_first_post_line(int line) { _options.first_post_line = line; }

    // What the parse asked for, and the text it reads.
    const ParseOptions& options() const { return _options; }
    Build build() const { return _options.build; }
    std::string_view input() const { return _input; }

    // The outcome: the root (null before set_root), the diagnostics in the order found, whether any
    // was recorded, and whether one other than a duplicate field was (the tree cannot be trusted).
    const quarl::Root* root() const { return _root.get(); }
    std::unique_ptr<quarl::Root> take_root() { return std::move(_root); }
    const std::vector<quarl::ErrorMessage>& errors() const { return _errors; }
    std::vector<quarl::ErrorMessage> take_errors() { return std::move(_errors); }
    bool had_error() const { return _had_error; }
    bool syntax_error() const { return _syntax_error; }
    // Where the parser stopped at a syntax error (line 0 when it did not): items ending after it were
    // not read as items.
    position syntax_error_at() const { return _syntax_error_at; }
    // How many include placeholders this parse built (none: the tree needs no include pass).
    std::size_t include_count() const { return _include_count; }
    // Fields written with ":=" that are still alive, and the later fields of duplicate pairs already
    // reported, so that settling a list again (here, or where included content is spliced into it)
    // does not repeat them.
    const std::unordered_set<const quarl::Node*>& override_fields() const { return _override_fields; }
    std::unordered_set<const quarl::Node*> take_override_fields() { return std::move(_override_fields); }
    std::unordered_set<const quarl::Node*> take_reported_duplicates() { return std::move(_reported_duplicates); }
    // Adds the ":=" fields and reported duplicates of a text whose lists are settled with this one's.
    void add_settled_marks(const std::unordered_set<const quarl::Node*>& override_fields,
                           const std::unordered_set<const quarl::Node*>& reported_duplicates);

    // Creates the scanner over the input (parse does this; tests that drive lex directly call it).
    void begin_scan();
    // Releases the scanner.
    void end_scan();
    // What the scanner keeps between its rules.
    ScannerState& scan() { return _scan; }
    const ScannerState& scan() const { return _scan; }

    // The parser's token source: the next token's code, with its text in `value` and its span in `loc`.
    int lex(Parser::value_type* value, location* loc);
    // Records "unexpected character '<text>'" at the current token.
    void lex_error(const char* text);
    // Records `message` at the current token.
    void lex_error(const std::string& message);

    // Records a syntax error at the beginning of `loc`.
    void report_error(const location& loc, const std::string& message);
    // Records an item for the source-preserving view, when one is being built; a header's record
    // waits for the section that build_section makes.
    void note_item(SyntaxEvent::Kind kind, const position& begin, const position& end) {
        if (_options.items != nullptr) {
            note_recorded_item({kind, begin, end});
        }
    }
    // Records an item that a build for the items alone makes no node of (the record that building it
    // would make, and the count of an include).
    void note_unbuilt(SyntaxEvent::Kind kind, const location& loc) {
        note_item(kind, loc.begin, loc.end);
        _include_count += kind == SyntaxEvent::Kind::include;
    }
    // Builds a comment node for the text `text` (with its '#') at `loc`.
    std::unique_ptr<quarl::Node> build_comment(std::string text, const location& loc);
    // Settles the top-level items and makes them the children of a new root.
    void set_root(NodeList items);
    // Builds a section "[path]" holding `children`, wrapped in implicit sections for a nested path.
    std::unique_ptr<quarl::Node> build_section(const std::string& path, NodeList children, const location& loc);
    // Builds a field "path = value" (":=" when `is_override`), wrapped like a section path; the value,
    // quoted as `quoting` says, was written at `value_at` (a verbatim value at its opening triple quote).
    std::unique_ptr<quarl::Node> build_field(std::string&& path, bool is_override, std::string&& value,
                                             const location& loc, const position& value_at, ValueQuoting quoting);
    // As above for the field the scanner has just handed over, whose value token begins at `value_at`.
    std::unique_ptr<quarl::Node> build_scanned_field(std::string path, bool is_override, std::string value,
                                                     const location& loc, const position& value_at);
    // Builds the placeholder of one "!include path" line.
    std::unique_ptr<quarl::Node> build_include(std::string path, const location& loc);
    // The value text of a quoted array from its element carriers and row breaks (null entries).
    std::string build_array_value(NodeList elements);
    // The row of one element (no spacing kept before it).
    NodeList begin_array_row(std::string element);
    // Appends an element to `row`, carrying the spacing seen since the previous element.
    void append_array_element(NodeList& row, std::string element);
    // Appends a row break and the elements of `row` to `rows`.
    void append_array_row(NodeList& rows, NodeList row);
    // Stamps `node` with this driver's file and the beginning of `loc`.
    void stamp(quarl::Node& node, const location& loc) const;

    // Forgets what a build that was given up left behind: diagnostics, override marks, flags.
    void reset_build_state();

    // Merges implicit sections, applies ":=" overrides and reports duplicate fields in `nodes`, then
    // does the same in every nested list.
    void apply_overrides(NodeList& nodes);
    // Settles the children of `holder` again after included content was spliced among them, as if
    // the included text stood in place of its "!include" line. The lists spliced in are settled
    // already; only those that a merge changes are settled again. The ":=" fields of every text
    // spliced in must have been added (add_settled_marks).
    void settle_spliced(quarl::Node& holder);

private:
    void note_recorded_item(SyntaxEvent event);
    // Hands the items that the long way held back to the recorder in the order of the text, those
    // past a syntax error left out (the parse read nothing there as items), and ties the nodes to
    // the names the recorder gives.
    void record_held_items();
    // Ties `node` to the item recorded last (a header's: the innermost open one).
    void tie_to_item(const quarl::Node& node, SyntaxEvent::Kind kind);
    // Notes that settling drops `node` (an overridden field, a section merged into another).
    void note_dropped(const quarl::Node* node) {
        if (_options.node_events != nullptr) {
            _options.node_events->push_back({node, kDroppedNode});
        }
    }
    // Wraps `node` in implicit sections for the leading `pieces` of its path, tied to the item `kind`.
    std::unique_ptr<quarl::Node> wrap_in_sections(const std::vector<std::string>& pieces,
                                                  std::unique_ptr<quarl::Node> node, const location& loc,
                                                  SyntaxEvent::Kind kind);
    void record(const location& loc, std::string message);
    // Records a diagnostic: the first quarl::kMaxDiagnostics are listed, the rest only counted.
    void add_error(quarl::ErrorMessage message);
    // Marks a diagnostic as found; true when the list is full and it was only counted.
    bool count_if_unlisted();
    void record_duplicate(const quarl::Field& field, const quarl::Field& first);
    void forget_field(const quarl::Node* field);
    // apply_overrides; with `nested_lists_settled` (lists built by this parse) only the nested lists
    // that a merge changed are settled again.
    void settle(NodeList& nodes, bool nested_lists_settled);
    std::vector<quarl::Section*> settle_siblings(NodeList& nodes, bool nested_lists_settled);
    void locate_kinds(const NodeList& nodes);
    // True when the text of `line` before `column` is an assignment of an unquoted value followed by a
    // blank: the user wrote a value of several words.
    bool follows_unquoted_value_with_blank(int line, int column);

    // Source, text (the driver's own text, or the caller's) and what the parse is asked for.
    std::filesystem::path _filename;
    std::string _owned_input;
    std::string_view _input;
    ParseOptions _options;
    // The scanner (while it runs) and what it keeps between its rules.
    void* _scanner = nullptr;
    ScannerState _scan;

    std::unordered_set<const quarl::Node*> _override_fields;
    std::unordered_set<const quarl::Node*> _reported_duplicates;
    std::unique_ptr<quarl::Root> _root;
    bool _had_error = false;
    bool _syntax_error = false;
    std::vector<quarl::ErrorMessage> _errors;
    position _syntax_error_at{0, 0};
    std::size_t _include_count = 0;

    // The sections whose "[]" has not come yet, innermost last (scanner path).
    struct OpenSection {
        std::string name;
        position at;
    };
    std::vector<OpenSection> _open_sections;
    // The items the parse met. The direct reader meets them in the order of the text and hands each
    // to the recorder at once; the parser meets a header and a section's end when it scans them and
    // the rest when it reduces them, a token later, so its items are held back (nodes tied to their
    // place here) and recorded in order once it is done.
    bool _records_at_once = false;
    std::vector<SyntaxEvent> _held_items;
    // The name of the item recorded last, and of the headers whose sections are not built yet,
    // innermost last.
    std::uint32_t _last_item = ItemRecorder::kNoItem;
    std::vector<std::uint32_t> _open_header_items;
    OpenSection _header;  // the header being read
    // Where each line of the input starts, made on the first need; the line that has had its quoting note.
    std::vector<std::size_t> _line_starts;
    int _quoting_noted_line = 0;

    // One file-name object shared by every node and diagnostic of this parse (null for no file).
    quarl_detail::SharedFileName _shared_filename;
    // Diagnostics found past the listed ones.
    std::size_t _unlisted_errors = 0;
    // Where this parse's nodes are made.
    NodeArena _arena;
    // The name table and the positions of sections and fields that settling reuses from list to list.
    std::vector<NameSlot> _name_slots;
    std::vector<std::size_t> _section_positions;
    std::vector<std::size_t> _field_positions;
};

// Builds the tree of driver.input() directly when the text is of the simple kind most documents are (see
// direct_reader.cpp), with the same nodes, positions and reports as the parser; false, leaving state
// that reset_build_state() clears, for any other text.
bool read_simple_document(ParseDriver& driver);

// As above, for the text that `source` hands out in pieces of `piece_size` bytes or more: the reader
// holds only the text from the line it is in on, so a long text is never held whole. An item longer
// than the text held is read again once more has come.
bool read_simple_document(ParseDriver& driver, const TextSource& source, std::size_t piece_size);

}  // namespace quarl_detail
