// Documents as written: one model of a QEL file and the files it includes, read once, queried,
// checked and edited in place.
//
// A SourceDocument holds the text of a main file and of every file it includes, each from disk or
// from an overlay (an editor's unsaved buffer). Each file is read once, and that one reading gives:
//   - its syntax items: every byte of the file belongs to exactly one item, so a file written back
//     unedited is identical to what was read, whatever it holds (CRLF line endings, a byte-order
//     mark, tabs, trailing blanks, no final line feed, bytes that are not UTF-8, and text that does
//     not parse, whose broken lines are kept as written and whose diagnostics stay available);
//   - the file's own tree, its include lines standing as placeholders;
//   - which item wrote each node of that tree (a field and the implicit sections of a nested name, a
//     section header and its section, a comment, the comment after a field on its line).
// The effective tree (what parse_file gives for the main file) is the main file's own tree when it
// includes nothing; otherwise copies of the files' trees are spliced at their include lines and
// settled as the parse settles them, each copied node keeping the file and item that wrote it. So
// every node of tree() leads to its item (origin), and every item to the names, paths and nodes it
// wrote; nothing is matched by position. When a file changes (an edit, update_text) only that file
// is read again and the effective tree is settled again from the files' own trees; findings() lists
// every problem of the whole document, each once.
//
// Edits are given in effective terms (paths of the tree) and are written where they belong: setting a
// value rewrites the value of the line that defines it (the ":=" line that wins, or the field in the
// included file that holds it); added lines take the indentation, spacing, quotes and line endings of
// their neighbours. Each edit changes only the lines it touches, and an edit that would not read back
// as asked changes nothing.
//
// Threads: a SourceDocument is used by one thread at a time. Even its const members change it inside
// (they settle the effective tree, order which item wrote each node, and build the name index and the
// line tables when first asked for; reading a value of tree() marks it read), so threads that share
// one document hold one lock of their own around every call and around every use of what a call
// hands out (files, items and nodes of tree()). Distinct documents share nothing and need no lock
// between them. The Python module holds such a lock for each document it hands out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarl/check.h"
#include "quarl/error.h"
#include "quarl/node.h"
#include "quarl/parse.h"
#include "quarl/text_positions.h"
#include "quarl/value_text.h"

namespace quarl {

// A range of bytes [begin, end) of a file's text (texts are under 2 GiB, so offsets take 32 bits).
struct Span {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;

    Span() = default;
    Span(std::size_t first, std::size_t past_last)
        : begin(static_cast<std::uint32_t>(first)), end(static_cast<std::uint32_t>(past_last)) {}

    bool empty() const { return begin == end; }
    std::size_t size() const { return end - begin; }
};

// What a syntax item is.
enum class ItemKind {
    Blank,          // a line of blanks or nothing
    Comment,        // a comment alone on its line
    Field,          // "name = value" or "name := value"
    SectionHeader,  // "[path]"
    SectionEnd,     // "[]"
    Include,        // "!include path"
    Broken,         // text that is not an item (kept as written; the file has a diagnostic there)
};

// One item of a file. Its span runs from the first byte of its line (or just after the item before it
// on the same line) through its line ending; the parts are spans inside it, empty when absent. The
// parts that follow from the text (indentation, operator, line ending) are had from its SourceFile,
// so that an item takes little more memory than the text it covers.
struct SyntaxItem {
    ItemKind kind = ItemKind::Blank;
    Span span;
    // Line and column (from 1, columns in bytes) of the item's first token; of the span for a blank.
    int line = 0;
    int column = 0;
    Span name;       // a field's written name, a header's path, an include's path
    Span value;      // a field's value as written (quotes included)
    Span comment;    // a comment on the item's line (a Comment item: the comment itself)
    // How many sections enclose the item (a header and its "[]" count the sections around them).
    int depth = 0;
    // The block the item stands in: an index into its file's blocks (see SourceFile::block_path).
    std::uint32_t block = 0;
};

// A block of items: the file's own (the first), or a section's, which stands in the block `parent`
// and was opened by the header whose path is `header_path`. Paths are made from these when asked
// for, so that reading a deeply nested file takes memory in proportion to its text.
struct SyntaxBlock {
    std::uint32_t parent = 0;
    Span header_path;
};

// One file as written.
class SourceFile {
public:
    // The path it was read from (empty for a text with no file behind it).
    const std::filesystem::path& path() const { return _path; }
    // The current text (edits applied).
    const std::string& text() const { return _text; }
    // The items, in order; their spans cover the text exactly.
    const std::vector<SyntaxItem>& items() const { return _items; }
    // The blanks before `item`'s first token (empty for a blank or broken line).
    Span indent(const SyntaxItem& item) const;
    // A field's operator: "=", ":=" or ":override=" (empty for other items).
    Span op(const SyntaxItem& item) const;
    // `item`'s line ending, "\n" or "\r\n"; empty when more follows on its line or the text ends
    // without one.
    Span line_end(const SyntaxItem& item) const;
    // The bytes of `span` in the current text.
    std::string_view slice(Span span) const { return std::string_view(_text).substr(span.begin, span.size()); }
    // The syntax errors of reading this file alone; empty when it reads. Duplicate fields are a matter
    // of the effective tree, which may join this file with others: tree() reports them.
    const std::vector<ErrorMessage>& diagnostics() const { return _diagnostics; }
    // The index of the item holding byte `offset` (the last item for an offset at the end).
    std::size_t item_at(std::size_t offset) const;
    // The slash-separated path of the sections enclosing `item` (with the path of the section an
    // included file is spliced into).
    std::string block_path(const SyntaxItem& item) const;
    // The effective path `item` writes: for a field its block path and written name, for a header its
    // block path and its path; empty for other items.
    std::string effective_path(const SyntaxItem& item) const;
    // True when the text differs from what was read or last written.
    bool changed() const;
    // The lines of the current text, for positions as editors count them: made when first asked for,
    // once per reading of the file. The table stays usable after an edit, for the text as it was.
    std::shared_ptr<const LineTable> lines() const;
    // True when the text was read from the file itself, false when it came from an overlay or from
    // update_text (an editor's buffer, which write() saves as it stands rather than merging).
    bool read_from_disk() const { return _read_from_disk; }

private:
    friend class SourceDocument;
    std::filesystem::path _path;
    std::string _text;
    // What the edits since the text was read or last written replaced: each a span of the current text
    // and the bytes it stands for, in order and apart. The text as read is had from them and the
    // current text, so that an edited file holds its text once, not a copy of it besides.
    struct Replaced {
        Span now;
        std::string before;
    };
    std::vector<Replaced> _replaced;
    // Replaces `span` of the text by `with`, noting what it replaced.
    void replace_text(Span span, std::string_view with);
    // The text as read or last written.
    std::string text_as_read() const;
    std::vector<SyntaxItem> _items;
    std::vector<SyntaxBlock> _blocks;
    std::vector<ErrorMessage> _diagnostics;
    std::string _context_path;  // where an included file's items land in the effective tree
    mutable std::shared_ptr<const LineTable> _lines;  // null until asked for, and after each change of the text
    bool _read_from_disk = true;
};

// A name written in a file: the part of a field's name, of a section header's path, of the path in a
// ${...} expression or of an include line's path that names one field or section.
struct NameOccurrence {
    enum class Kind {
        Field,      // the name of a field written with "="
        Override,   // the name of a field written with ":=" or ":override="
        Section,    // the path of a section header
        Reference,  // the path a ${...} expression of a value looks up
        Include,    // the path of an include line (`path` is the path as written)
    };
    Kind kind = Kind::Field;
    const SourceFile* file = nullptr;
    std::size_t item = 0;  // the index of the item in its file
    Span span;             // the written component (for an include, the written path)
    std::string path;      // the effective path it names
};

// A replacement of `span` of `file`'s text by `text`.
struct TextEdit {
    const SourceFile* file = nullptr;
    Span span;
    std::string text;
};

// Texts that stand in for files on disk (an editor's unsaved buffers), by path: a file of a document
// whose path names the same file as a key (however it is written) is read from its text, the main
// file and included files alike.
using Overlays = std::map<std::filesystem::path, std::string>;

class SourceDocument {
public:
    // Reads the file `path` and every file it includes (resolved as parse_file resolves them). Throws
    // Error when a file cannot be opened or read and on an include cycle; text that does not parse is
    // read all the same.
    static SourceDocument open(const std::filesystem::path& path);
    // As open, with the texts of `overlays` read in place of the files they stand for, and included
    // files read from disk within `limits` (a file they refuse is left out, as one that cannot be read).
    static SourceDocument open(const std::filesystem::path& path, const Overlays& overlays,
                               const IncludeLimits& limits = {});
    // A document over `text`, the current content of the file `path` (an editor's unsaved buffer):
    // includes resolve against its directory and are read from their files within `limits` (a file
    // they refuse is left out, as one that cannot be read). Throws as open.
    static SourceDocument from_file_text(const std::filesystem::path& path, std::string text,
                                         const IncludeLimits& limits = {});
    // A document over `text`, the content of the file `path` (empty: a text with no file behind it),
    // with `pre` and `post` joined around it as the parse entry points join them (join_lines): its
    // main file's text is the joined text, positions count its lines, and the fields that post lines
    // create are marked as the entry points mark them. For reading: write() refuses to write the
    // joined lines into the file. Throws as open.
    static SourceDocument with_lines(const std::filesystem::path& path, const std::vector<std::string>& pre,
                                     std::string text, const std::vector<std::string>& post,
                                     const IncludeLimits& limits = {});
    // A document over `text` with no file behind it (includes resolve against the working directory).
    static SourceDocument from_text(std::string text, const IncludeLimits& limits = {});

    SourceDocument(SourceDocument&&) noexcept;
    SourceDocument& operator=(SourceDocument&&) noexcept;
    ~SourceDocument();

    // The main file first, then the included files in the order met.
    const std::vector<SourceFile>& files() const;
    // The file read from `path`; throws Error when it is not part of the document.
    const SourceFile& file(const std::filesystem::path& path) const;

    // The file `path` of the document now holds `text` (its buffer changed, or the file changed on
    // disk): that file alone is read again, taken as its text as read (what edits are diffed and
    // merged against), and the effective tree is settled again. Include lines it gains or loses add
    // or drop files. False, with nothing done, when `path` is not a file of the document.
    bool update_text(const std::filesystem::path& path, std::string text);

    // Every error, warning and note of the document, each once, in the order found: syntax errors,
    // files that cannot be included, duplicate fields (within a file or across files), values that
    // fail to read and what check_tree warns about. Never throws for a problem of the document.
    std::vector<Finding> findings() const;

    // The effective tree of the current texts. Throws Error listing the diagnostics when they do not
    // parse. The tree stays valid until the next edit.
    const Node& tree() const;
    // The file and item that wrote `node` of tree(); nullopt for a node no item wrote.
    struct Origin {
        const SourceFile* file;
        std::size_t item;
    };
    std::optional<Origin> origin(const Node& node) const;

    // The name written at byte `offset` of `file` (an offset just past a name counts), with the path
    // of the field or section that the component there names; nullopt elsewhere.
    std::optional<NameOccurrence> name_at(const SourceFile& file, std::size_t offset) const;
    // Every name the files write that names the field or section at `path` (also as part of a longer
    // path), spans on the component naming it, in file order then text order. Works on the items, so
    // the part of a file before a syntax error still answers.
    std::vector<NameOccurrence> occurrences(const std::string& path) const;
    // The name on the line that writes the effective value of `path` (the ":=" line that wins, or the
    // field or header in whichever file holds it); found through the tree when the files parse, else
    // the last field or the first header that writes `path`. nullopt when nothing writes it.
    std::optional<NameOccurrence> definition(const std::string& path) const;
    // The file the include item `item` of `file` names, resolved as parse_file resolves it.
    std::filesystem::path include_target(const SourceFile& file, std::size_t item) const;
    // The edits that rename the field or section at `path` to `new_name`: every line that writes it
    // and every ${...} that looks it up. Throws Error as rename does; changes nothing.
    std::vector<TextEdit> renaming(const std::string& path, const std::string& new_name) const;

    // Sets the value of the field at `path` to `value`, written as text that reads back to it, on the
    // line that defines the effective value. Throws Error (and changes nothing) when there is no such
    // field, when the value cannot be written so that it reads back, or when the files do not parse.
    void set(const std::string& path, const Value& value);
    // As set, with the value text given as written; it must read back as itself.
    void set_raw(const std::string& path, const std::string& value_text);
    // As set, keeping the value's kind (see value_kind.h): throws Error, and changes nothing, when
    // `value` is of another kind than the value it replaces and `retype` is false, or when a
    // component of `path` names more than one place (two sections of one name), naming each. A float keeps the
    // old value's notation where it can, and rows over several lines keep their lines and alignment.
    void assign(const std::string& path, const Value& value, bool retype = false);
    // As assign, with the new value given as value text.
    void assign_raw(const std::string& path, const std::string& value_text, bool retype = false);
    // Adds the field `path` (its last component is the new name) with `value`, before or after the
    // sibling named `before` or `after` (else at the end of its section), creating missing sections.
    // Throws Error when the field exists, when a name or the value cannot be written, or when the
    // sibling does not exist.
    void add(const std::string& path, const Value& value, const std::string& before = "",
             const std::string& after = "");
    // As add, with the value text given as written; it must read back as itself.
    void add_raw(const std::string& path, const std::string& value_text, const std::string& before = "",
                 const std::string& after = "");
    // Adds an empty section "[name]" ... "[]" at `path`, placed as add places a field.
    void add_section(const std::string& path, const std::string& before = "", const std::string& after = "");
    // Adds a comment line (text without '#' gets "# " in front) before or after the named child of the
    // section at `section_path` (else at its end).
    void add_comment(const std::string& section_path, const std::string& text, const std::string& before = "",
                     const std::string& after = "");
    // Removes the field or section at `path`: every line that writes it (overrides included), each
    // with the comment on its line; a section with everything in it.
    void remove(const std::string& path);
    // Renames the field or section at `path` to `new_name` wherever a line writes it (overrides
    // included) and in every ${...} that looks it up, in every file. Throws Error, changing nothing,
    // as renaming does, and when a ${replace ${...}} computes the name of what is renamed.
    void rename(const std::string& path, const std::string& new_name);

    // The files whose text differs from what was read or last written.
    std::vector<std::filesystem::path> changed_files() const;
    // A unified diff of every changed file against what was read or last written.
    std::string diff() const;
    // Writes every changed file atomically (a temporary file in its directory renamed over it): through
    // a link to the file it names, keeping owner, group and mode where the process may. Writers of one
    // file take turns (an advisory lock); a file that another writer changed since it was read gets
    // this document's edits carried over to its current text, which the document then holds (a file
    // whose text is an editor's buffer, from an overlay, from_file_text or update_text, is written as it
    // stands the first time). Every
    // new text is on disk before the first file is replaced. Throws Error, with nothing written, when
    // a file is not a regular file, when it was removed, or when lines this document edits were edited
    // there too; and when a file cannot be written, naming the files already replaced.
    void write();

    // The document's internal state (defined in the library).
    struct State;

private:
    explicit SourceDocument(std::unique_ptr<State> state);
    std::unique_ptr<State> _state;
};

}  // namespace quarl
