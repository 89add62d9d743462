// Where each value of a document was written.
//
// A document is read from a main file, the files it includes, and the extra lines joined before it
// (pre) and after it (post), as parse_file joins them. The tree's nodes count the lines of the joined
// text; a LoadedDocument keeps what is needed to tell, for any node, the file and line that wrote it
// in the file's own numbering, or the number of the pre or post line.
#pragma once

#include <filesystem>
#include <map>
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

class LoadedDocument {
public:
    // The file `path` parsed with `pre` and `post` (as parse_file). Throws as parse_file.
    static LoadedDocument load(const std::filesystem::path& path, const std::vector<std::string>& pre = {},
                               const std::vector<std::string>& post = {});
    // `content` parsed as the text of the file `path` (as parse_file_content): its includes resolve
    // from the directory of `path`, and where-written places name `path`. Throws as parse_file.
    static LoadedDocument from_content(const std::filesystem::path& path, std::string content,
                                       const std::vector<std::string>& pre = {},
                                       const std::vector<std::string>& post = {});

    // The document `source` holds, as its texts stand now (edits not yet written included): its tree
    // is copied, not parsed again, and its included files are not read again. Throws Error when the
    // texts do not parse.
    static LoadedDocument of(const SourceDocument& source);

    // The effective tree.
    const Node& tree() const { return *_root; }
    // Where `node` of tree() was written.
    WrittenAt written_at(const Node& node) const;

    const std::filesystem::path& path() const { return _path; }
    const std::string& content() const { return _content; }
    const std::vector<std::string>& pre() const { return _pre; }
    const std::vector<std::string>& post() const { return _post; }
    // The text of the included file `path` as this document holds it; nullptr when it holds none
    // (a document loaded from a file reads its included files from disk when asked).
    const std::string* included_text(const std::filesystem::path& path) const;
    // The number of the joined text's line on which post line 1 stands.
    int first_post_line() const { return _first_post_line; }

private:
    LoadedDocument() = default;
    std::filesystem::path _path;
    std::string _content;
    std::vector<std::string> _pre;
    std::vector<std::string> _post;
    int _first_post_line = 0;
    int _first_main_line = 0;  // the joined text's line on which the main file's line 1 stands
    std::unique_ptr<Node> _root;
    std::map<std::filesystem::path, std::string> _included_texts;
};

}  // namespace quarl
