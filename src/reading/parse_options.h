// What one parse is asked for: which reader may take the text, what it builds, how its top list is
// settled, and where it records the items of the text for the source-preserving view.
#pragma once

#include <limits>
#include <vector>

namespace quarl_detail {

class ItemRecorder;
struct NodeTie;

struct ParseOptions {
    // False makes the parse take the scanner and parser for every text (tests compare the two ways).
    bool direct_reader = true;
    // What the parse builds: the tree, or only what the source-preserving items of the text need (the
    // items handed to `items`, the include count and the syntax diagnostics). For the items alone
    // the direct reader builds no nodes, and the long way builds them without values or comment texts
    // and settles no list, so that neither reports duplicate fields (a matter of the effective tree).
    enum class Build { tree, items_only };
    Build build = Build::tree;
    // False for an included file: its top list is settled as part of the list it joins, as if its
    // text stood in place of the include line (settled alone, its sections would merge among
    // themselves before they meet the includer's).
    bool settles_top_list = true;
    // The first line of the post lines joined after the main text (none: past every line). Fields from
    // there on, like ":=" fields, are marked as created when they replace nothing.
    int first_post_line = std::numeric_limits<int>::max();
    // Who takes the items of the text, in the order of the text (null when nobody asks).
    ItemRecorder* items = nullptr;
    // Where each node built is tied to the name `items` gave the item that wrote it (null when nobody
    // asks; asked for together with items): fields, comments, sections and include placeholders, and
    // the implicit sections around a nested path, which the same item wrote.
    std::vector<NodeTie>* node_events = nullptr;
};

}  // namespace quarl_detail
