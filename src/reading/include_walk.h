// The one walk of include lines: each placeholder of a tree is replaced by the tree of the file it
// names, depth first and in order, and each list that included content joins is settled as if the
// included text stood in place of its "!include" line. The parse entry points hand it trees they
// parse; the document as written hands it copies of the trees it holds for its files.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "include_texts.h"
#include "quarl/error.h"
#include "quarl/node.h"
#include "quarl/parse.h"

namespace quarl_detail {

// The diagnostics of one parse call. A call that keeps going goes on past duplicate fields, so that
// every problem of the tree it could build is reported; otherwise the first diagnostics end the call.
struct Diagnostics {
    bool keep_going = false;
    std::vector<quarl::ErrorMessage> found;

    // Ends the call with `error`, after what was found before it.
    [[noreturn]] void fail(const quarl::Error& error);
    // Takes the diagnostics of one parse; ends the call unless it keeps going over a usable tree.
    void take(std::vector<quarl::ErrorMessage>& messages, bool tree_usable);
};

// The tree of one file as its parse left it: include lines as placeholders and, for an included
// file, its top list not settled yet (it joins the list of the include line).
struct FileTree {
    std::unique_ptr<quarl::Node> root;  // null when the text does not parse
    bool has_includes = false;
    // The fields written with ":=" that are still in the tree, and the later fields of duplicate pairs
    // reported already, for settling the lists the tree joins.
    std::unordered_set<const quarl::Node*> override_fields;
    std::unordered_set<const quarl::Node*> reported_duplicates;
};

// What an include line gives: the tree of the file it names with the diagnostics of reading it, or
// why the file could not be read.
struct IncludedFile {
    IncludeRead read = IncludeRead::ok;
    FileTree tree;
    std::vector<quarl::ErrorMessage> errors;
    bool usable = true;  // false after a syntax error: the tree cannot be trusted
};

// Hands out the file at `resolved` that an include line names.
using IncludedFiles = std::function<IncludedFile(const std::filesystem::path& resolved)>;

// Replaces every placeholder of `main` (the tree of the file `name`, empty for a text, whose relative
// includes resolve against `base`) by the content of the file it names, from `files`, and settles
// every list that content joins. Throws Error, through `diagnostics`, for a file that cannot be read,
// an include cycle and the diagnostics that end the call.
void expand_includes(FileTree& main, const std::filesystem::path& base, const std::filesystem::path& name,
                     Diagnostics& diagnostics, const IncludedFiles& files, const quarl::IncludeLimits& limits);

}  // namespace quarl_detail
