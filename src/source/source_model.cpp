// The one reading of each file and the effective tree made from the files' own trees: a file is
// parsed once for its items, its own tree and which item wrote each node; the effective tree is the
// main file's own tree when it includes nothing, else a copy of it with copies of the included files'
// trees spliced in by the include walk, each copied node keeping the file and item that wrote it.
#include <algorithm>
#include <functional>
#include <system_error>

#include "findings.h"
#include "include_walk.h"
#include "source_state.h"

namespace quarl {

namespace fs = std::filesystem;
using quarl_detail::NodeItem;

namespace {

constexpr const char* kDuplicateRule = "duplicate-field";

// The entry of `entries` (ordered by node) for `node`, null when there is none.
template <class Entry>
const Entry* entry_of(const std::vector<Entry>& entries, const Node* node) {
    auto found = std::lower_bound(entries.begin(), entries.end(), node,
                                  [](const Entry& entry, const Node* at) { return quarl_detail::node_before(entry.node, at); });
    return found != entries.end() && found->node == node ? &*found : nullptr;
}

// The directory that relative includes of a text with no file resolve against.
fs::path working_directory() {
    std::error_code error;
    fs::path directory = fs::current_path(error);
    if (error) {
        throw Error("cannot resolve include path '.': the working directory is not available");
    }
    return directory;
}

}  // namespace

bool SourceDocument::State::read(std::size_t index) {
    SourceFile& file = files[index];
    // The earlier reading and what was made from it go first: the new tree then takes their memory,
    // warm and mapped already, instead of fresh pages beside them.
    settled = Settled();
    names.forget(index);
    models[index] = FileModel();
    quarl_detail::ReadingKeeps keeps;
    keeps.joins_includer = index > 0;
    if (index == 0) {
        keeps.first_post_line = first_post_line;
    }
    quarl_detail::FileReading reading = quarl_detail::read_items(file._path, file._text, keeps, std::move(file._items));
    file._items = std::move(reading.items);
    file._blocks = std::move(reading.blocks);
    // A file's own diagnostics are its syntax errors: duplicate fields are a matter of the effective
    // tree, which may join this file with others.
    file._diagnostics.clear();
    for (const ErrorMessage& message : reading.diagnostics) {
        if (message.rule != kDuplicateRule) {
            file._diagnostics.push_back(message);
        }
    }
    models[index] = {std::move(reading.tree), std::move(reading.diagnostics), std::move(reading.node_items)};
    file._lines.reset();
    return reading.has_includes;
}

quarl_detail::FileTree SourceDocument::State::copy_tree(std::size_t index, std::vector<NodeOrigin>& origins) const {
    const FileModel& model = models[index];
    quarl_detail::FileTree copy;
    copy.root = model.tree.root->clone();
    copy.has_includes = model.tree.has_includes;
    // The copy has the shape of its original: walked side by side, each copied node takes over what
    // is known of the node it copies.
    // Every node is looked up: the ties are ordered for it.
    const std::vector<NodeItem>& ties = model.node_items.ordered();
    std::vector<std::pair<const Node*, const Node*>> pending{{model.tree.root.get(), copy.root.get()}};
    while (!pending.empty()) {
        auto [original, copied] = pending.back();
        pending.pop_back();
        if (const NodeItem* tie = entry_of(ties, original)) {
            origins.push_back({copied, static_cast<std::uint32_t>(index), tie->index});
        }
        if (model.tree.override_fields.count(original) != 0) {
            copy.override_fields.insert(copied);
        }
        if (model.tree.reported_duplicates.count(original) != 0) {
            copy.reported_duplicates.insert(copied);
        }
        for (std::size_t i = 0, count = original->child_count(); i < count; ++i) {
            pending.emplace_back(original->child(i), copied->child(i));
        }
    }
    return copy;
}

const SourceDocument::State::Settled& SourceDocument::State::settle() const {
    if (settled.done) {
        return settled;
    }
    Settled now;
    now.done = true;
    const FileModel& main = models.front();
    quarl_detail::Diagnostics diagnostics;
    diagnostics.keep_going = true;
    try {
        std::vector<ErrorMessage> own = main.diagnostics;
        diagnostics.take(own, main.tree.root != nullptr);
        if (!main.tree.has_includes) {
            now.root = main.tree.root.get();
        } else {
            quarl_detail::FileTree spliced = copy_tree(0, now.origins);
            // An include names a file the document holds (a copy of its tree), else the main file
            // itself, which the walk reports as a cycle, or a file that cannot be read, which it reports.
            auto included = [&](const fs::path& resolved) {
                quarl_detail::IncludedFile file;
                if (std::optional<std::size_t> index = included_file_index(resolved)) {
                    file.errors = models[*index].diagnostics;
                    file.usable = models[*index].tree.root != nullptr;
                    if (file.usable) {
                        file.tree = copy_tree(*index, now.origins);
                    }
                    return file;
                }
                std::string text;
                bool from_disk = true;
                file.read = include_text(resolved, text, from_disk);
                if (file.read == quarl_detail::IncludeRead::ok) {
                    quarl_detail::ReadingKeeps keeps;
                    keeps.joins_includer = true;
                    quarl_detail::FileReading reading = quarl_detail::read_items(resolved, text, keeps);
                    file.usable = reading.tree.root != nullptr;
                    file.errors = std::move(reading.diagnostics);
                    file.tree = std::move(reading.tree);
                }
                return file;
            };
            const fs::path& name = files.front()._path;
            fs::path base = has_file ? name.parent_path() : working_directory();
            quarl_detail::expand_includes(spliced, base, name, diagnostics, included, limits);
            quarl_detail::order_by_node(now.origins);
            quarl_detail::keep_live_nodes(now.origins, *spliced.root);
            now.spliced = std::move(spliced.root);
            now.root = now.spliced.get();
        }
        now.diagnostics = std::move(diagnostics.found);
    } catch (const Error& error) {
        now.root = nullptr;
        now.spliced.reset();
        now.origins.clear();
        now.diagnostics = std::move(diagnostics.found);
        now.diagnostics.insert(now.diagnostics.end(), error.messages().begin(), error.messages().end());
    }
    settled = std::move(now);
    return settled;
}

std::optional<std::pair<std::size_t, std::size_t>> SourceDocument::State::origin_of(const Node& node) const {
    const Settled& now = settle();
    if (now.spliced) {
        if (const NodeOrigin* found = entry_of(now.origins, &node)) {
            return std::make_pair(std::size_t(found->file), std::size_t(found->item));
        }
        return std::nullopt;
    }
    const std::uint32_t item = models.front().node_items.item_of(&node);
    if (item != quarl_detail::NodeTies::kNoItem) {
        return std::make_pair(std::size_t(0), std::size_t(item));
    }
    return std::nullopt;
}

std::vector<Node*> SourceDocument::State::nodes_written_by(std::size_t index, std::size_t item) {
    // The trees are the state's to change: only their nodes are listed.
    std::vector<Node*> nodes;
    for (const NodeItem& tie : models[index].node_items.ordered()) {
        if (tie.index == item) {
            nodes.push_back(const_cast<Node*>(tie.node));
        }
    }
    for (const NodeOrigin& origin : settled.origins) {
        if (origin.file == index && origin.item == item) {
            nodes.push_back(const_cast<Node*>(origin.node));
        }
    }
    return nodes;
}

std::vector<Finding> SourceDocument::findings() const {
    const State::Settled& now = _state->settle();
    return quarl_detail::findings_of(now.diagnostics, now.root);
}

}  // namespace quarl
