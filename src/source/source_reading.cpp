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

#include "byte_scan.h"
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
std::size_t past_blanks(std::string_view text, std::size_t p, std::size_t end) {
    return static_cast<std::size_t>(skip_blanks(text.data() + p, text.data() + end, true) - text.data());
}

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
    return {begin, past_blanks(text, begin, item.span.end)};
}

Span item_op(std::string_view text, const SyntaxItem& item) {
    if (item.kind != ItemKind::Field) {
        return {};
    }
    // The operator follows the name after blanks; the value's end bounds it.
    const std::size_t end = item.value.end;
    const std::size_t begin = past_blanks(text, item.name.end, end);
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

#if defined(__GLIBC__)
// A text whose tree takes enough memory to be worth giving back before the items are made.
constexpr std::size_t kLargeText = std::size_t(1) << 20;
#endif

// Fewer bytes an item than most texts have (the benchmark documents have 38).
constexpr std::size_t kBytesPerItem = 20;

// Cuts the text into items as the parse meets them. Each record of the parse becomes an item that
// runs from the end of the one before (or from its own line's start) through its line ending; the
// bytes between two records become blank and broken lines; a comment after an item on its line
// joins that item. An item stays open until the next record (or the end of the text) shows whether
// a comment joins it and where its line ends.
class ItemCutter final : public ItemRecorder {
public:
    // The items are made in `recycled`, sized for `expected` of them; a byte-order mark of `mark_end`
    // bytes opens the text, which the parse read behind it.
    ItemCutter(const std::string& text, std::size_t mark_end, std::vector<SyntaxItem> recycled, std::size_t expected)
        : _text(text), _mark_end(mark_end), _items(std::move(recycled)), _blocks(1) {
        _items.clear();
        _items.reserve(expected);
    }

    std::uint32_t record(const SyntaxEvent& event) override {
        std::size_t begin = event.begin.offset + _mark_end;
        std::size_t end = event.end.offset + _mark_end;
        const std::size_t line_end = end;
        // A comment runs to the line feed; the carriage return before it is the line's ending.
        if (event.kind == SyntaxEvent::Kind::comment && end > begin && end < _text.size() && _text[end] == '\n' &&
            _text[end - 1] == '\r') {
            --end;
        }
        if (_open) {
            SyntaxItem& last = _items.back();
            if (_takes_comment && event.kind == SyntaxEvent::Kind::comment && same_line_blanks(_cursor, begin)) {
                last.comment = {begin, end};
                last.span.end = end;
                _cursor = end;
                _takes_comment = false;
                return static_cast<std::uint32_t>(_items.size() - 1);
            }
            close_line(begin);
        }
        if (begin < _cursor) {
            return kNoItem;  // an item the reader met twice cannot happen; be safe with any input
        }
        // Most items start on the line of the one before, or on the next: then the blanks before one
        // that the parse vouches for are its indentation.
        const std::size_t lead =
            event.blank_before && event.begin.line == _line ? _cursor : gap(_cursor, begin, event.blank_before);
        push(make_item(event, begin, end, lead));
        _items.back().span.end = end;
        _cursor = end;
        _open = true;
        _takes_comment = event.kind != SyntaxEvent::Kind::comment;
        // Where the item's last line starts, for the lines cut after it (the first line's start is the
        // text's, the byte-order mark included).
        _line = event.end.line;
        _line_begin = _line == 1 ? 0 : line_end - static_cast<std::size_t>(event.end.column - 1);
        return static_cast<std::uint32_t>(_items.size() - 1);
    }

    void restart() override {
        _items.clear();
        _blocks.assign(1, SyntaxBlock());
        _open_blocks.clear();
        _cursor = 0;
        _open = false;
        _takes_comment = false;
        _line = 1;
        _line_begin = 0;
    }

    // The items once the parse is done: the text after the last record is cut too.
    std::vector<SyntaxItem> finish() {
        if (_open) {
            close_line(_text.size());
        }
        gap(_cursor, _text.size());
        return std::move(_items);
    }
    // The blocks the items index, the file's own first.
    std::vector<SyntaxBlock> take_blocks() { return std::move(_blocks); }

private:
    // True when only blanks lie in [from, to) and no line ends there.
    bool same_line_blanks(std::size_t from, std::size_t to) const {
        for (std::size_t p = from; p < to; ++p) {
            if (_text[p] != ' ' && _text[p] != '\t') {
                return false;
            }
        }
        return true;
    }

    // Gives the open item its trailing blanks and line ending when nothing else follows on its line
    // before `next_begin`, and closes it.
    void close_line(std::size_t next_begin) {
        SyntaxItem& item = _items.back();
        const std::size_t p = past_blanks(_text, _cursor, std::min(next_begin, _text.size()));
        if (p < _text.size() && _text[p] == '\n' && p < next_begin) {
            item.span.end = p + 1;
            _cursor = p + 1;
            ++_line;
            _line_begin = _cursor;
        } else if (p == _text.size()) {
            item.span.end = p;
            _cursor = p;
        }
        _open = false;
        _takes_comment = false;
    }

    // True when [from, to) holds only blanks (a byte-order mark counts as one).
    bool all_blank(std::size_t from, std::size_t to) const {
        return past_blanks(_text, std::max(from, _mark_end), to) >= to;
    }

    // Cuts [from, to) into blank and broken lines (blank ones alone when `blank_only` says so); returns
    // where the next item's own line begins (`to` itself when the next item is not the first thing on
    // its line).
    std::size_t gap(std::size_t from, std::size_t to, bool blank_only = false) {
        std::size_t p = from;
        while (p < to) {
            // Only [p, to) is searched: most gaps are the indentation before an item, with the rest
            // of its line after `to`.
            const char* found = static_cast<const char*>(std::memchr(_text.data() + p, '\n', to - p));
            if (found == nullptr) {
                // The last, unfinished line before the next item: its indentation when blank (a
                // stray carriage return there is a blank to the parse, so it is one here too).
                const bool blank = blank_only || all_blank(p, to);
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
            const bool blank = blank_only || all_blank(p, feed);
            push(line_item(blank ? ItemKind::Blank : ItemKind::Broken, p, feed + 1));
            p = feed + 1;
            ++_line;
            _line_begin = p;
        }
        return to;
    }

    SyntaxItem line_item(ItemKind kind, std::size_t begin, std::size_t end) const {
        SyntaxItem item;
        item.kind = kind;
        item.span = {begin, end};
        item.line = _line;
        item.column = static_cast<int>(begin - _line_begin) + 1;  // a byte-order mark counts here
        item.depth = static_cast<int>(_open_blocks.size());
        item.block = block();
        return item;
    }

    std::uint32_t block() const { return _open_blocks.empty() ? 0 : _open_blocks.back(); }

    // The item of `event`, whose first token is at `b` and last ends at `e`, its span from `lead`.
    SyntaxItem make_item(const SyntaxEvent& event, std::size_t b, std::size_t e, std::size_t lead) {
        SyntaxItem item;
        item.span.begin = static_cast<std::uint32_t>(lead);
        // Where the parse counted the first token: on the first line from after a byte-order mark.
        item.line = event.begin.line;
        item.column = event.begin.column;
        item.block = block();
        item.depth = static_cast<int>(_open_blocks.size());
        switch (event.kind) {
            case SyntaxEvent::Kind::comment:
                item.kind = ItemKind::Comment;
                item.comment = {b, e};
                break;
            case SyntaxEvent::Kind::field: {
                item.kind = ItemKind::Field;
                item.name = {b, event.name_end + _mark_end};
                item.value = {event.value_begin + _mark_end, e};
                break;
            }
            case SyntaxEvent::Kind::section_header: {
                item.kind = ItemKind::SectionHeader;
                std::size_t p = past_blanks(_text, b + 1, e);
                std::size_t q = p;
                while (q < e && !is_blank(_text[q]) && _text[q] != ']') {
                    ++q;
                }
                item.name = {p, q};
                _blocks.push_back({item.block, item.name});
                _open_blocks.push_back(static_cast<std::uint32_t>(_blocks.size() - 1));
                break;
            }
            case SyntaxEvent::Kind::section_end:
                item.kind = ItemKind::SectionEnd;
                if (!_open_blocks.empty()) {
                    _open_blocks.pop_back();
                }
                item.depth = static_cast<int>(_open_blocks.size());
                item.block = block();
                break;
            case SyntaxEvent::Kind::include: {
                item.kind = ItemKind::Include;
                std::size_t p = past_blanks(_text, b + std::strlen("!include"), e);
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

    void push(const SyntaxItem& item) { _items.push_back(item); }

    const std::string& _text;
    std::size_t _mark_end;  // a byte-order mark counts as blank
    std::vector<SyntaxItem> _items;
    std::vector<SyntaxBlock> _blocks;
    std::vector<std::uint32_t> _open_blocks;  // the blocks of the open sections
    // Where the items cut so far end; whether the last one is open, and may still take a comment.
    std::size_t _cursor = 0;
    bool _open = false;
    bool _takes_comment = false;
    // The line at the cursor (from 1) and the offset where it starts.
    int _line = 1;
    std::size_t _line_begin = 0;
};

}  // namespace

FileReading read_items(const std::filesystem::path& filename, const std::string& text, ReadingKeeps keeps,
                       std::vector<quarl::SyntaxItem> recycled) {
    FileReading reading;
    // A byte-order mark is not part of the language: the parse reads what follows it, and the mark
    // stays in the first item's indentation.
    const std::size_t skipped = byte_order_mark_size(text);
    // The items are most of a reading's memory: they are allocated once, for more than most texts
    // hold (an item a line, lines of kBytesPerItem bytes), rather than grown. Memory reserved and never
    // written takes no pages.
    const std::size_t expected = text.size() / kBytesPerItem + 16;
    ItemCutter cutter(text, skipped, std::move(recycled), expected);
    std::vector<NodeTie> ties;
    {
        // The text is read in place; only a text behind a byte-order mark is copied without it.
        std::string unmarked;
        if (skipped > 0) {
            unmarked.assign(text, skipped);
        }
        ParseOptions options;
        options.items = &cutter;
        options.build = keeps.tree ? ParseOptions::Build::tree : ParseOptions::Build::items_only;
        options.settles_top_list = !keeps.joins_includer;
        options.first_post_line = keeps.first_post_line;
        if (keeps.tree) {
            // Most items write one node.
            ties.reserve(expected);
            options.node_events = &ties;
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
            std::vector<NodeTie>().swap(ties);
        }
    }
#if defined(__GLIBC__)
    // glibc keeps the pages of a freed tree for the heap: after a large text they go back at once.
    if (text.size() >= kLargeText && !reading.tree.root) {
        malloc_trim(0);
    }
#endif
    reading.items = cutter.finish();
    reading.blocks = cutter.take_blocks();
    reading.node_items = NodeTies(std::move(ties));
    return reading;
}

}  // namespace quarl_detail
