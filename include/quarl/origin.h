// Where each value of a document was written.
//
// A document is read from a main file, the files it includes, and the extra lines joined before it
// (pre) and after it (post), as parse_file joins them. The tree's nodes count the lines of the joined
// text; a LoadedDocument keeps what is needed to tell, for any node or item, the file and line that
// wrote it in the file's own numbering, or the number of the pre or post line.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "quarl/error.h"
#include "quarl/node.h"
#include "quarl/source.h"

namespace quarl {

// A place a node was written.
struct WrittenAt {
    enum class Place { File, Pre, Post, Unknown };
    Place place = Place::Unknown;
    std::filesystem::path file;  // the file (for pre and post lines, the main file they join)
    int line = 0;                // the line in the file, or the number of the pre or post line (from 1)
    int column = 0;

    // "file:line:column", "<pre>:N:column" or "<post>:N:column" (as render --show-origin names them),
    // "?" when unknown.
    std::string str() const;
};

// A document and where each of its nodes was written: the document model (source.h) of a file, read
// once, or of a SourceDocument as its texts stand, borrowed.
class LoadedDocument {
public:
    // The file `path` read with `pre` and `post` (as parse_file). Throws as parse_file.
    static LoadedDocument load(const std::filesystem::path& path, const std::vector<std::string>& pre = {},
                               const std::vector<std::string>& post = {});
    // `content` read as the text of the file `path` (as parse_file_content): its includes resolve
    // from the directory of `path`, and where-written places name `path`. Throws as parse_file.
    static LoadedDocument from_content(const std::filesystem::path& path, std::string content,
                                       const std::vector<std::string>& pre = {},
                                       const std::vector<std::string>& post = {});

    // The document `source` holds, as its texts stand now (edits not yet written included), with
    // nothing read or copied: `source` must outlive the LoadedDocument and stay unedited while it is
    // used. Throws Error when the texts do not parse.
    static LoadedDocument of(const SourceDocument& source);

    // The effective tree.
    const Node& tree() const { return _source->tree(); }
    // The document model the tree is read from. With pre or post lines, its main file holds them
    // joined around the file's text.
    const SourceDocument& source() const { return *_source; }
    // Where `node` of tree() was written.
    WrittenAt written_at(const Node& node) const;
    // Where `item` of `file`, a file of source(), was written.
    WrittenAt written_at(const SourceFile& file, const SyntaxItem& item) const;

    const std::filesystem::path& path() const { return _path; }
    const std::vector<std::string>& pre() const { return _pre; }
    const std::vector<std::string>& post() const { return _post; }
    // The number of the joined text's line on which post line 1 stands.
    int first_post_line() const { return _first_post_line; }

private:
    LoadedDocument() = default;
    WrittenAt place(const std::filesystem::path& file, int line, int column) const;

    std::unique_ptr<SourceDocument> _owned;  // null when the document is borrowed (of)
    const SourceDocument* _source = nullptr;
    std::filesystem::path _path;
    std::vector<std::string> _pre;
    std::vector<std::string> _post;
    int _first_post_line = 0;
    int _first_main_line = 0;  // the joined text's line on which the main file's line 1 stands
};

}  // namespace quarl
