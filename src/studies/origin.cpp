/*
 * Loads a document together with extra lines placed before and after its main file, and translates
 * positions in that joined text back to where the user wrote them. Loading records the line
 * numbers where the main file and the trailing lines begin, and place() subtracts from these to
 * give numbers local to each part.
 */
#include "quarl/origin.h"

#include <algorithm>

#include "include_texts.h"
#include "json_writing.h"
#include "quarl/json.h"
#include "quarl/parse.h"

namespace quarl {

namespace {

// Counts newlines plus one, so an empty text is one line and "x\ny" is two.
int line_count(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1; }

}  // namespace

std::string WrittenAt::str() const {
    std::string at = std::to_string(line) + ":" + std::to_string(column);
    switch (place) {
        case Place::File:
            return file.u8string() + ":" + at;
        case Place::Pre:
            return "<pre>:" + at;
        case Place::Post:
            return "<post>:" + at;
        case Place::Unknown:
            break;
    }
    return "?";
}

LoadedDocument LoadedDocument::load(const std::filesystem::path& path, const std::vector<std::string>& pre,
                                    const std::vector<std::string>& post) {
    return from_content(path, quarl_detail::file_text(path), pre, post);
}

LoadedDocument LoadedDocument::from_content(const std::filesystem::path& path, std::string content,
                                            const std::vector<std::string>& pre,
                                            const std::vector<std::string>& post) {
    LoadedDocument document;
    int pre_lines = 0;
    for (const std::string& line : pre) {
        pre_lines += line_count(line);
    }
    document._first_main_line = pre_lines + 1;
    document._first_post_line = document._first_main_line + line_count(content);
    document._owned = std::make_unique<SourceDocument>(SourceDocument::with_lines(path, pre, std::move(content), post));
    // The pointer is to the heap object, so it stays valid when the LoadedDocument is moved.
    document._source = document._owned.get();
    document._source->tree();
    document._path = path;
    document._pre = pre;
    document._post = post;
    return document;
}

// Borrows `source` without owning it, so the caller must keep it alive as long as the result is
// used.
LoadedDocument LoadedDocument::of(const SourceDocument& source) {
    LoadedDocument document;
    source.tree();
    document._source = &source;
    document._path = source.files().front().path();
    document._first_main_line = 1;
    document._first_post_line = 1 + line_count(source.files().front().text());
    return document;
}

WrittenAt LoadedDocument::place(const std::filesystem::path& file, int line, int column) const {
    WrittenAt at;
    if (line <= 0) {
        return at;
    }
    at.file = file;
    at.line = line;
    at.column = column;
    at.place = WrittenAt::Place::File;
    // Only the main file is joined with extra lines; line numbers in any other file are already
    // right.
    if (file != _path) {
        return at;
    }
    if (at.line < _first_main_line) {
        at.place = WrittenAt::Place::Pre;
    } else if (at.line >= _first_post_line) {
        at.place = WrittenAt::Place::Post;
        at.line -= _first_post_line - 1;
    } else {
        at.line -= _first_main_line - 1;
    }
    return at;
}

WrittenAt LoadedDocument::written_at(const Node& node) const {
    return place(node.filename(), node.line(), node.column());
}

WrittenAt LoadedDocument::written_at(const SourceFile& file, const SyntaxItem& item) const {
    return place(file.path(), item.line, item.column);
}

std::string to_json_with_origins(const LoadedDocument& document, bool typed, bool compact) {
    return quarl_detail::json_of(document.tree(), typed, compact,
                                 [&document](const Node& node) { return document.written_at(node).str(); });
}

}  // namespace quarl
