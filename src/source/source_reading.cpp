// The syntax items of a file come from the parse: the reader (direct or scanner and parser) records
// each field, comment, header, section end and include line it meets with the positions of its first
// and last token. Everything between them is blanks, line endings, or text the parse could not read;
// cutting the text at line ends around those records gives items that cover every byte once.
#include <algorithm>
#include <cstdint>
#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "lexical_rules.h"
#include "parse_driver.h"
#include "paths.h"
#include "source_reading.h"

namespace quarl_detail {

using quarl::ItemKind;
using quarl::Span;
using quarl::SyntaxBlock;
using quarl::SyntaxItem;

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Past the blanks of `text` from `p`, up to `end`.
std::size_t skip_blanks(std::string_view text, std::size_t p, std::size_t end) {
    while (p < end && is_blank(text[p])) {
        ++p;
    }
    return p;
}

// The bytes that end a field's written name: a blank, or the first of its operator.
struct NameEnds {
    bool at[256] = {};
    constexpr NameEnds() {
        for (unsigned char c : {' ', '\t', '\r', '=', ':'}) {
            at[c] = true;
        }
    }
};
constexpr NameEnds kNameEnds;

// A blank or broken line: an item without tokens.
bool is_line_kind(ItemKind kind) { return kind == ItemKind::Blank || kind == ItemKind::Broken; }

}  // namespace

std::string block_path(const std::vector<SyntaxBlock>& blocks, std::size_t block, std::string_view text,
                       const std::string& context_path) {
    // From the block out to the file's own, then each header path appended in its normal form: the
    // same path as joining them one by one, in time proportional to its length.
    std::vector<Span> headers;
    for (std::size_t at = block; at != 0 && at < blocks.size(); at = blocks[at].parent) {
        headers.push_back(blocks[at].header_path);
    }
    std::string path = context_path;
    for (auto header = headers.rbegin(); header != headers.rend(); ++header) {
        std::string part = normal_path(std::string(text.substr(header->begin, header->size())));
        if (!part.empty()) {
            if (!path.empty()) {
                path += '/';
            }
            path += part;
        }
    }
    return path;
}

Span item_indent(std::string_view text, const SyntaxItem& item) {
    if (is_line_kind(item.kind)) {
        return {};
    }
    // Only blanks (and a byte-order mark, which is no part of the indentation) precede the first token.
    std::size_t begin = std::max<std::size_t>(item.span.begin, byte_order_mark_size(text));
    return {begin, skip_blanks(text, begin, item.span.end)};
}

Span item_op(std::string_view text, const SyntaxItem& item) {
    if (item.kind != ItemKind::Field) {
        return {};
    }
    // The operator follows the name after blanks; the value's end bounds it.
    const std::size_t end = item.value.end;
    const std::size_t begin = skip_blanks(text, item.name.end, end);
    std::string_view rest = text.substr(begin);
    std::size_t length = rest.substr(0, 10) == ":override=" ? 10 : rest.substr(0, 2) == ":=" ? 2 : 1;
    return {begin, std::min(begin + length, end)};
}

Span item_line_end(std::string_view text, const SyntaxItem& item) {
    if (item.span.empty() || text[item.span.end - 1] != '\n') {
        // A blank or broken line's ending marks where its content ends, even when there is none.
        return is_line_kind(item.kind) ? Span(item.span.end, item.span.end) : Span();
    }
    // No item's own text ends with a carriage return, so one before the line feed is the ending's.
    std::size_t feed = item.span.end - 1;
    std::size_t begin = feed > item.span.begin && text[feed - 1] == '\r' ? feed - 1 : feed;
    return {begin, item.span.end};
}

namespace {

// A text whose tree takes enough memory to be worth giving back before the items are made.
constexpr std::size_t kLargeText = std::size_t(1) << 20;

// Offsets of line starts, so that positions (line, column) of the parse become byte offsets.
class LineTable {
public:
    LineTable(const std::string& text, std::size_t first_line_offset) : _first(first_line_offset) {
        // A guess at the lines (counting them first would take a pass of its own over the text).
        _starts.reserve(text.size() / 32 + 1);
        _starts.push_back(0);
        for (const char* p = text.data(), *end = p + text.size();
             (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))));) {
            ++p;
            _starts.push_back(static_cast<std::uint32_t>(p - text.data()));
        }
        _size = text.size();
    }
    std::size_t lines() const { return _starts.size(); }
    // Where each line starts, the first at 0.
    const std::vector<std::uint32_t>& starts() const { return _starts; }
    std::size_t offset(const position& at) const {
        if (at.line < 1 || static_cast<std::size_t>(at.line) > _starts.size()) {
            return _size;
        }
        std::size_t line_start = _starts[static_cast<std::size_t>(at.line - 1)];
        if (at.line == 1) {
            line_start += _first;
        }
        return std::min(_size, line_start + static_cast<std::size_t>(at.column - 1));
    }

private:
    std::vector<std::uint32_t> _starts;  // texts are under 2 GiB, as the spans say
    std::size_t _first;
    std::size_t _size = 0;
};

// An item the parse met, at byte offsets (32 bits, as in the spans: one is made for every item). Its
// line and column follow from the offsets, as the parse counted them.
struct Core {
    SyntaxEvent::Kind kind;
    std::uint32_t begin;
    std::uint32_t end;
    std::uint32_t event;  // the index of its record
};


class ItemCutter {
public:
    ItemCutter(const std::string& text, const std::vector<std::uint32_t>& line_starts, std::size_t mark_end)
        : _text(text), _line_starts(line_starts), _blocks(1), _mark_end(mark_end) {}

    // The blocks the items index, the file's own first.
    std::vector<SyntaxBlock> take_blocks() { return std::move(_blocks); }

    // The items; `item_of_event` (sized for every record) gets the index of the item each record became.
    std::vector<SyntaxItem> cut(const std::vector<Core>& cores, std::size_t expected_count,
                                std::vector<std::uint32_t>* item_of_event, std::vector<SyntaxItem> recycled) {
        _items = std::move(recycled);
        _items.clear();
        _items.reserve(expected_count);
        _item_of_event = item_of_event;
        run(cores);
        return std::move(_items);
    }

private:
    void run(const std::vector<Core>& cores) {
        std::size_t cursor = 0;
        for (std::size_t i = 0; i < cores.size(); ++i) {
            const Core& core = cores[i];
            if (core.begin < cursor) {
                continue;  // an item the reader met twice cannot happen; be safe with any input
            }
            std::size_t lead = gap(cursor, core.begin);
            SyntaxItem item = make_item(core, lead);
            std::size_t end = core.end;
            tie(core);
            // A comment later on the same line belongs to this item.
            if (i + 1 < cores.size() && cores[i + 1].kind == SyntaxEvent::Kind::comment &&
                core.kind != SyntaxEvent::Kind::comment && same_line_blanks(end, cores[i + 1].begin)) {
                item.comment = {cores[i + 1].begin, cores[i + 1].end};
                end = cores[i + 1].end;
                ++i;
                tie(cores[i]);
            }
            item.span.end = end;
            cursor = end;
            cursor = close_line(item, cursor, i + 1 < cores.size() ? cores[i + 1].begin : _text.size());
            push(std::move(item));
        }
        gap(cursor, _text.size());
    }

    // Notes that `core`'s record becomes the next item pushed (gaps before it are pushed already).
    void tie(const Core& core) {
        if (_item_of_event != nullptr && core.event < _item_of_event->size()) {
            (*_item_of_event)[core.event] = static_cast<std::uint32_t>(_items.size());
        }
    }

    // True when only blanks lie in [from, to) and no line ends there.
    bool same_line_blanks(std::size_t from, std::size_t to) const {
        for (std::size_t p = from; p < to; ++p) {
            if (_text[p] != ' ' && _text[p] != '\t') {
                return false;
            }
        }
        return true;
    }

    // Gives the item its trailing blanks and line ending when nothing else follows on its line.
    std::size_t close_line(SyntaxItem& item, std::size_t cursor, std::size_t next_begin) {
        std::size_t p = cursor;
        while (p < next_begin && p < _text.size() && is_blank(_text[p]) ) {
            ++p;
        }
        if (p < _text.size() && _text[p] == '\n' && p < next_begin) {
            item.span.end = p + 1;
            return p + 1;
        }
        if (p == _text.size()) {
            item.span.end = p;
            return p;
        }
        return cursor;
    }

    // True when [from, to) holds only blanks (a byte-order mark counts as one).
    bool all_blank(std::size_t from, std::size_t to) const {
        for (std::size_t q = std::max(from, _mark_end); q < to; ++q) {
            if (!is_blank(_text[q])) {
                return false;
            }
        }
        return true;
    }

    // Cuts [from, to) into blank and broken lines; returns where the next item's own line begins
    // (`to` itself when the next item is not the first thing on its line).
    std::size_t gap(std::size_t from, std::size_t to) {
        std::size_t p = from;
        while (p < to) {
            // Only [p, to) is searched: most gaps are the indentation before an item, with the rest
            // of its line after `to`.
            const char* found = static_cast<const char*>(std::memchr(_text.data() + p, '\n', to - p));
            if (found == nullptr) {
                // The last, unfinished line before the next item: its indentation when blank (a
                // stray carriage return there is a blank to the parse, so it is one here too).
                const bool blank = all_blank(p, to);
                if (blank && to < _text.size()) {
                    return p;
                }
                if (blank && p < to) {
                    push(line_item(ItemKind::Blank, p, to));
                } else if (!blank) {
                    push(line_item(ItemKind::Broken, p, to));
                }
                return to;
            }
            const std::size_t feed = static_cast<std::size_t>(found - _text.data());
            const bool blank = all_blank(p, feed);
            push(line_item(blank ? ItemKind::Blank : ItemKind::Broken, p, feed + 1));
            p = feed + 1;
        }
        return to;
    }

    SyntaxItem line_item(ItemKind kind, std::size_t begin, std::size_t end) {
        SyntaxItem item;
        item.kind = kind;
        item.span = {begin, end};
        item.line = line_of(begin);
        item.column = static_cast<int>(begin - _line_begin) + 1;  // a byte-order mark counts here
        item.depth = static_cast<int>(_open.size());
        item.block = block();
        return item;
    }

    int line_of(std::size_t offset) {
        // Items are made in order, so the line moves forward only.
        while (static_cast<std::size_t>(_line) < _line_starts.size() && _line_starts[_line] <= offset) {
            ++_line;
        }
        _line_begin = _line_starts[_line - 1];
        return _line;
    }

    // The column of `offset` as the parse counts it: in bytes from 1, on the first line from after a
    // byte-order mark (the parse reads the text behind it). Call line_of(offset) first.
    int column_of(std::size_t offset) const {
        std::size_t line_begin = _line == 1 ? _mark_end : _line_begin;
        return static_cast<int>(offset - line_begin) + 1;
    }

    std::size_t block() const { return _open.empty() ? 0 : _open.back(); }

    SyntaxItem make_item(const Core& core, std::size_t lead) {
        SyntaxItem item;
        item.span.begin = lead;
        item.line = line_of(core.begin);
        item.column = column_of(core.begin);
        item.block = block();
        item.depth = static_cast<int>(_open.size());
        const std::size_t b = core.begin;
        const std::size_t e = core.end;
        switch (core.kind) {
            case SyntaxEvent::Kind::comment:
                item.kind = ItemKind::Comment;
                item.comment = {b, e};
                break;
            case SyntaxEvent::Kind::field: {
                item.kind = ItemKind::Field;
                std::size_t p = b;
                while (p < e && !kNameEnds.at[static_cast<unsigned char>(_text[p])]) {
                    ++p;
                }
                // ':' may belong to the name only if no operator follows; names have no ':' here.
                item.name = {b, p};
                item.value = {e, e};  // bounds the operator, which the value follows after blanks
                item.value = {skip_blanks(_text, item_op(_text, item).end, e), e};
                break;
            }
            case SyntaxEvent::Kind::section_header: {
                item.kind = ItemKind::SectionHeader;
                std::size_t p = skip_blanks(_text, b + 1, e);
                std::size_t q = p;
                while (q < e && !is_blank(_text[q]) && _text[q] != ']') {
                    ++q;
                }
                item.name = {p, q};
                _blocks.push_back({item.block, item.name});
                _open.push_back(_blocks.size() - 1);
                break;
            }
            case SyntaxEvent::Kind::section_end:
                item.kind = ItemKind::SectionEnd;
                if (!_open.empty()) {
                    _open.pop_back();
                }
                item.depth = static_cast<int>(_open.size());
                item.block = block();
                break;
            case SyntaxEvent::Kind::include: {
                item.kind = ItemKind::Include;
                std::size_t p = skip_blanks(_text, b + std::strlen("!include"), e);
                std::size_t q = e;
                while (q > p && (_text[q - 1] == ' ' || _text[q - 1] == '\t')) {
                    --q;
                }
                item.name = {p, q};
                break;
            }
        }
        return item;
    }

    void push(SyntaxItem item) { _items.push_back(std::move(item)); }

    const std::string& _text;
    const std::vector<std::uint32_t>& _line_starts;
    std::vector<SyntaxBlock> _blocks;
    std::size_t _mark_end;  // a byte-order mark counts as blank
    std::vector<std::size_t> _open;  // the blocks of the open sections
    std::vector<SyntaxItem> _items;
    std::vector<std::uint32_t>* _item_of_event = nullptr;
    int _line = 1;
    std::size_t _line_begin = 0;
};

}  // namespace

FileReading read_items(const std::filesystem::path& filename, const std::string& text, ReadingKeeps keeps,
                       std::vector<quarl::SyntaxItem> recycled) {
    FileReading reading;
    // A byte-order mark is not part of the language: the parse reads what follows it, and the mark
    // stays in the first item's indentation.
    std::size_t skipped = byte_order_mark_size(text);
    std::vector<Core> cores;
    std::vector<NodeTie> node_events;
    std::size_t event_count = 0;
    // The line table places the parse's records and then the items (a few bytes a line).
    LineTable lines(text, skipped);
    const std::size_t line_count = lines.lines();
    {
        // The parse's records go before the items take their memory.
        std::vector<SyntaxEvent> events;
        // About one item a line is usual: reserving for that spares the list its copies as it grows.
        events.reserve(line_count);
        {
            // The text is read in place; only a text behind a byte-order mark is copied without it.
            std::string unmarked;
            if (skipped > 0) {
                unmarked.assign(text, skipped);
            }
            ParseOptions options;
            options.syntax_events = &events;
            options.build = keeps.tree ? ParseOptions::Build::tree : ParseOptions::Build::items_only;
            options.settles_top_list = !keeps.joins_includer;
            options.first_post_line = keeps.first_post_line;
            if (keeps.tree) {
                options.node_events = &node_events;
            }
            ParseDriver driver(filename, skipped > 0 ? unmarked : text, options);
            std::vector<quarl::ErrorMessage> thrown;
            bool failed = false;
            try {
                driver.parse();
            } catch (const quarl::Error& error) {
                thrown = error.messages();
                failed = true;
            }
            reading.has_includes = driver.include_count() > 0;
            reading.diagnostics = driver.take_errors();
            reading.diagnostics.insert(reading.diagnostics.end(), thrown.begin(), thrown.end());
            if (keeps.tree && driver.root() != nullptr && !driver.syntax_error() && !failed) {
                reading.tree = {driver.take_root(), reading.has_includes, driver.take_override_fields(),
                                driver.take_reported_duplicates()};
            } else {
                node_events.clear();
            }
            if (driver.syntax_error_at().line > 0) {
                // Past a syntax error the parse read nothing as items: that text stays broken lines.
                const position stop = driver.syntax_error_at();
                events.erase(std::remove_if(events.begin(), events.end(),
                                            [&](const SyntaxEvent& event) {
                                                return event.end.line > stop.line ||
                                                       (event.end.line == stop.line && event.end.column > stop.column);
                                            }),
                             events.end());
            }
        }
#if defined(__GLIBC__)
        // glibc keeps the pages of a freed tree for the heap, and the items would take fresh ones
        // beside them: after a large text they go back first, so that the reading's peak is the parse's.
        if (text.size() >= kLargeText && !reading.tree.root) {
            malloc_trim(0);
        }
#endif
        event_count = events.size();
        cores.reserve(events.size());
        for (std::size_t i = 0; i < events.size(); ++i) {
            const SyntaxEvent& event = events[i];
            Core core{event.kind, static_cast<std::uint32_t>(lines.offset(event.begin)),
                      static_cast<std::uint32_t>(lines.offset(event.end)), static_cast<std::uint32_t>(i)};
            // A comment runs to the line feed; the carriage return before it is the line's ending.
            if (core.kind == SyntaxEvent::Kind::comment && core.end > core.begin && core.end < text.size() &&
                text[core.end] == '\n' && text[core.end - 1] == '\r') {
                --core.end;
            }
            cores.push_back(core);
        }
    }
    // Headers and section ends are met before the items inside them are built; all else comes in order.
    auto by_begin = [](const Core& a, const Core& b) { return a.begin < b.begin; };
    if (!std::is_sorted(cores.begin(), cores.end(), by_begin)) {
        std::stable_sort(cores.begin(), cores.end(), by_begin);
    }
    // About one item a line, as most texts have: the items are most of a reading's memory, so they are
    // allocated once at that size rather than grown (a value over several lines leaves some unused).
    ItemCutter cutter(text, lines.starts(), skipped);
    std::vector<std::uint32_t> item_of_event(node_events.empty() ? 0 : event_count, NodeTies::kNoItem);
    reading.items = cutter.cut(cores, line_count, node_events.empty() ? nullptr : &item_of_event, std::move(recycled));
    reading.blocks = cutter.take_blocks();
    std::vector<Core>().swap(cores);
    // Each tie now names the item its record became, in place (kNoItem for a dropped node's).
    for (NodeTie& tie : node_events) {
        tie.index = tie.index < item_of_event.size() ? item_of_event[tie.index] : NodeTies::kNoItem;
    }
    reading.node_items = NodeTies(std::move(node_events));
    return reading;
}

}  // namespace quarl_detail
