/*
 * Builds node trees by hand or by parsing and checks lookup, paths, editing, cloning, rendering
 * and destruction. Parents own their children through unique_ptr, while the tests keep raw
 * pointers to nodes already handed over; those stay usable only as long as some owner holds the
 * node. Path lookup takes the first child of a given name, so edits that reorder or remove
 * children must change what is found. The later tests stress the same operations with concurrent
 * readers, a tree a million levels deep, and parsed nodes that are freed on several threads after
 * their root is gone.
 */
#include <gtest/gtest.h>

#include <thread>

#include "quarl/node.h"
#include "quarl/parse.h"
#include "node_access.h"

using quarl_detail::NodeAccess;
using namespace quarl;

namespace {

// Takes the raw pointer before the move empties `child`, so callers can go on naming the node
// after the parent owns it.
Node* add(Node& parent, std::unique_ptr<Node> child) {
    Node* raw = child.get();
    parent.add_child(std::move(child));
    return raw;
}

std::unique_ptr<Field> field(const std::string& name, const std::string& value) {
    return std::make_unique<Field>(name, value, false, '\'');
}

// root: n = 3, [a] (# note, blank, [b] x = 1 []) [], second [a] holding y
struct Sample {
    // Owns the nodes the pointers below refer to. Copying the struct's pointers elsewhere would
    // not extend their life, and b and x change owner when a test removes b.
    Root root;
    Node* a;
    Node* comment;
    Node* b;
    Node* x;
    Node* a2;
    Node* y;
    Sample() {
        add(root, field("n", "3"));
        a = add(root, std::make_unique<Section>("a"));
        comment = add(*a, std::make_unique<Comment>("# note", false));
        add(*a, std::make_unique<Blank>());
        b = add(*a, std::make_unique<Section>("b"));
        x = add(*b, field("x", "1"));
        a2 = add(root, std::make_unique<Section>("a"));
        y = add(*a2, field("y", "2"));
    }
};

}  // namespace

TEST(Find, FollowsFirstMatchWithoutBacktracking) {
    Sample s;
    // An empty path names the starting node itself, and a single trailing slash changes nothing:
    // "a/b/x/" is still x.
    EXPECT_EQ(s.root.find(""), &s.root);
    EXPECT_EQ(s.root.find("a/b/x"), s.x);
    EXPECT_EQ(s.root.find("a/b/x/"), s.x);
    EXPECT_EQ(s.root.find("a/y"), nullptr);  // only the first a is searched
    EXPECT_EQ(s.root.find("missing"), nullptr);
    EXPECT_EQ(s.a->find("b"), s.b);
    // An empty component matches the first child with an empty path (the comment).
    EXPECT_EQ(s.root.find("a//"), s.comment);
    EXPECT_EQ(s.root.find("a/#note"), nullptr);
}

TEST(Find, LargeSectionsFindTheFirstOfEachNameThroughEveryEdit) {
    Section big("big");
    // The names repeat after 50, so f7 is added with value 7 and again with 57, and find must
    // return the earlier one. The edits that follow each change which f7 comes first or how many
    // children there are, and a lookup that remembered an older state would give a wrong or
    // dangling answer.
    for (int i = 0; i < 100; ++i) {
        big.add_child(field("f" + std::to_string(i % 50), std::to_string(i)));
    }
    EXPECT_EQ(static_cast<const Field*>(big.find("f7"))->raw_val(), "7");
    big.insert_child(0, field("f7", "front"));
    EXPECT_EQ(static_cast<const Field*>(big.find("f7"))->raw_val(), "front");
    // The returned owner is dropped at once, which destroys the front f7 and uncovers the one with
    // value 7 again.
    big.remove_child(big.find("f7"));
    EXPECT_EQ(static_cast<const Field*>(big.find("f7"))->raw_val(), "7");
    big.add_child(field("late", "z"));
    EXPECT_EQ(static_cast<const Field*>(big.find("late"))->raw_val(), "z");
    for (int i = 0; i < 1000; ++i) {
        big.add_child(field("g" + std::to_string(i), std::to_string(i)));
    }
    EXPECT_EQ(static_cast<const Field*>(big.find("g999"))->raw_val(), "999");
    EXPECT_EQ(static_cast<const Field*>(big.find("f7"))->raw_val(), "7");
    // Taking the children must leave nothing findable in the section, and adopting them back must
    // restore the same first match.
    auto taken = NodeAccess::take_children(big);
    EXPECT_EQ(big.find("f7"), nullptr);
    NodeAccess::adopt_children(big, std::move(taken));
    EXPECT_EQ(static_cast<const Field*>(big.find("f7"))->raw_val(), "7");
    std::vector<std::unique_ptr<Node>> more;
    more.push_back(field("f7", "shadowed"));
    more.push_back(field("h", "appended"));
    Node* appended = more.back().get();
    // Adopting into a section that already has children appends to them. The new f7 therefore
    // stays hidden behind the old one, while h is found and gets its parent set.
    NodeAccess::adopt_children(big, std::move(more));
    EXPECT_EQ(static_cast<const Field*>(big.find("f7"))->raw_val(), "7");
    EXPECT_EQ(big.find("h"), appended);
    EXPECT_EQ(appended->parent(), &big);
}

TEST(Find, ConcurrentReadersOfAFreshLargeSection) {
    for (int round = 0; round < 20; ++round) {
        // A new section is built in each round so that its very first lookups happen on four
        // threads at once, without an earlier find() from this thread.
        Section big("big");
        for (int i = 0; i < 200; ++i) {
            big.add_child(field("f" + std::to_string(i), std::to_string(i)));
        }
        std::vector<std::thread> readers;
        // One int per thread, so the counts need no lock. A vector<bool> would not do, as it may
        // pack neighbouring flags into the same word.
        std::vector<int> found(4, 0);
        for (int t = 0; t < 4; ++t) {
            readers.emplace_back([&big, &found, t] {
                const Section& shared = big;
                for (int i = 0; i < 200; ++i) {
                    found[t] += shared.find("f" + std::to_string(i)) != nullptr;
                }
            });
        }
        for (auto& reader : readers) {
            reader.join();
        }
        EXPECT_EQ(found, std::vector<int>(4, 200));
    }
}

TEST(Paths, FullpathAndFileLocation) {
    Sample s;
    EXPECT_EQ(s.x->fullpath(), "a/b/x");
    // A comment has no name, so its full path is its parent's, without a trailing slash.
    EXPECT_EQ(s.comment->fullpath(), "a");
    EXPECT_EQ(s.a->fullpath(), "a");
    Comment top("# c", false);
    EXPECT_EQ(top.fullpath(), "");
    auto detached = std::make_unique<Section>("a");
    Node* inner = add(*detached, std::make_unique<Section>("b"));
    Node* leaf = add(*inner, field("x", "1"));
    // Without a Root on top the path starts with the topmost section's own name. A location not
    // yet set reads as an empty file name and zeros.
    EXPECT_EQ(leaf->fullpath(), "a/b/x");
    EXPECT_EQ(leaf->file_location(), ":0:0");
    leaf->_set_location("input.i", 12, 3);
    EXPECT_EQ(leaf->file_location(), "input.i:12:3");
    EXPECT_EQ(leaf->root(), detached.get());
}

TEST(Children, FilterByType) {
    Sample s;
    EXPECT_TRUE(Blank().children(NodeType::All).empty());
    EXPECT_EQ(s.root.children(NodeType::Section), (std::vector<Node*>{s.a, s.a2}));
    EXPECT_EQ(s.a->children(NodeType::Comment), (std::vector<Node*>{s.comment}));
    EXPECT_EQ(s.a->children().size(), 3u);
}

TEST(Editing, InsertRemoveAndBounds) {
    Sample s;
    Node* first = s.root.children()[0];
    auto blank = std::make_unique<Blank>();
    Node* blank_raw = blank.get();
    s.root.insert_child(0, std::move(blank));
    EXPECT_EQ(s.root.children()[0], blank_raw);
    EXPECT_EQ(s.root.children()[1], first);
    // An index equal to the number of children is allowed and appends; the 99 below lies beyond it
    // and throws.
    s.root.insert_child(s.root.children().size(), field("end", "1"));
    EXPECT_EQ(s.root.children().back()->path(), "end");

    EXPECT_THROW(s.root.insert_child(99, field("z", "1")), Error);
    EXPECT_THROW(s.root.add_child(nullptr), Error);
    // A node that has a parent stays with it; a node cannot go below itself.
    EXPECT_THROW(s.root.add_child(std::unique_ptr<Node>(s.x)), Error);
    // The temporary unique_ptr claims a node that the tree already owns. A refusal must let go of
    // it without deleting it, or the tree would keep a dangling pointer; the next line reads x to
    // show that it is still alive.
    EXPECT_THROW(s.a->insert_child(0, std::unique_ptr<Node>(s.b)), Error);
    EXPECT_EQ(s.x->parent(), s.b);
    auto top = std::make_unique<Section>("top");
    Section* middle = static_cast<Section*>(top.get());
    middle->add_child(std::make_unique<Section>("below"));
    Node* below = middle->find("below");
    try {
        // Accepting this would let top own below and below own top, a ring that no outside owner
        // could free. The raw pointers into top are not used after the call, since its ownership
        // has been passed on.
        below->add_child(std::move(top));
        ADD_FAILURE() << "a cycle was made";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "add_child: a node cannot become a child of itself or of a node below it");
    }
    auto alone = std::make_unique<Section>("alone");
    Node* alone_raw = alone.get();
    EXPECT_THROW(alone_raw->add_child(std::move(alone)), Error);

    EXPECT_EQ(s.root.remove_child(s.x), nullptr);  // a grandchild
    Blank unrelated;
    EXPECT_EQ(s.root.remove_child(&unrelated), nullptr);
    // The sample has three children at the top, and the blank and "end" make five; none of the
    // refused calls may have added or removed one.
    EXPECT_EQ(s.root.children().size(), 5u);

    std::unique_ptr<Node> removed = s.a->remove_child(s.b);
    ASSERT_EQ(removed.get(), s.b);
    EXPECT_EQ(removed->parent(), nullptr);
    EXPECT_EQ(removed->root(), removed.get());
    EXPECT_EQ(s.a->children().size(), 2u);
    // Now b is the top of its own tree, so the path of x no longer starts with a. The node stays
    // alive through `removed`.
    EXPECT_EQ(s.x->fullpath(), "b/x");
}

TEST(Clone, CopiesSubtreesIndependently) {
    Sample s;
    // Location and the implicit flag are set before cloning, to see that the copy carries both.
    s.x->_set_location("f.i", 4, 5);
    NodeAccess::set_implicit(static_cast<Section&>(*s.b), true);
    std::unique_ptr<Node> copy = s.a->clone();
    EXPECT_EQ(copy->parent(), nullptr);
    EXPECT_EQ(copy->render(0, "  "), s.a->render(0, "  "));
    Node* copied_x = copy->find("b/x");
    ASSERT_NE(copied_x, nullptr);
    EXPECT_NE(copied_x, s.x);
    EXPECT_EQ(copied_x->parent(), copy->find("b"));
    EXPECT_EQ(copied_x->file_location(), "f.i:4:5");
    EXPECT_TRUE(static_cast<Section*>(copy->find("b"))->is_implicit());
    static_cast<Field*>(copied_x)->set_val("changed");
    EXPECT_EQ(static_cast<Field*>(s.x)->raw_val(), "1");

    // Leaves never copy children attached through the API; Root and Blank copy no location.
    Field leaf("f", "1", true, '"');
    leaf.add_child(std::make_unique<Blank>());
    auto leaf_copy = leaf.clone();
    EXPECT_TRUE(leaf_copy->children().empty());
    EXPECT_TRUE(static_cast<Field*>(leaf_copy.get())->is_verbatim());
    Blank blank;
    blank._set_location("f.i", 1, 1);
    EXPECT_EQ(blank.clone()->file_location(), ":0:0");
}

TEST(Field, SetValKeepsVerbatim) {
    Field f("s", "text", true, '"');
    f.set_val("other");
    EXPECT_EQ(f.raw_val(), "other");
    EXPECT_TRUE(f.is_verbatim());
    EXPECT_EQ(f.quote(), '"');
}

// A million levels: every whole-tree operation must work without one stack frame per level.
TEST(DeepTree, MillionLevelsRenderCloneFindAndDestroy) {
    constexpr int depth = 1000000;
    auto root = std::make_unique<Root>();
    Node* current = root.get();
    std::string path;
    for (int i = 0; i < depth; ++i) {
        current = add(*current, std::make_unique<Section>("s"));
        path += i == 0 ? "s" : "/s";
    }
    Node* leaf = add(*current, field("x", "1"));
    path += "/x";
    EXPECT_EQ(root->find(path), leaf);
    EXPECT_EQ(leaf->fullpath(), path);
    std::string text = root->render(0, "");
    // Every level renders as "[s]\n" and "[]\n", 4 + 3 = 7 bytes, and the field as "x = 1\n", 6
    // bytes: 7,000,006 in total. The empty indent keeps the size from growing with the square of
    // the depth.
    EXPECT_EQ(text.size(), static_cast<std::size_t>(depth) * 7 + 6);
    std::unique_ptr<Node> copy = root->clone();
    EXPECT_EQ(copy->find(path)->fullpath(), path);
    // Destruction is part of what is tested: freeing one level inside another would use up the
    // stack.
    copy.reset();
    root.reset();
}

// A parse cuts its nodes from shared blocks of memory; each node must still live and die on its own.
TEST(NodeMemory, ParsedNodesOutliveTheirTreeAndDieOnAnyThread) {
    const std::string value = "'" + std::string(40, 'v') + "'";
    std::string text;
    for (int s = 0; s < 200; ++s) {
        text += "[s" + std::to_string(s) + "]\n";
        for (int f = 0; f < 50; ++f) {
            text += "  f" + std::to_string(f) + " = " + value + "\n";
        }
        text += "[]\n";
    }
    auto root = parse_text(text);
    std::vector<std::unique_ptr<Node>> sections;
    for (Node* section : root->children(NodeType::Section)) {
        sections.push_back(root->remove_child(section));
    }
    // Taken out before the root and its section are destroyed, so it has to outlive everything it
    // was parsed with.
    std::unique_ptr<Node> survivor = sections[100]->remove_child(sections[100]->find("f7"));
    root.reset();

    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < 4; ++t) {
        threads.emplace_back([&sections, t] {
            // Thread t frees sections t, t + 4, t + 8 and so on. No two threads touch the same
            // element, and the nodes die on threads other than the one that parsed them.
            for (std::size_t i = t; i < sections.size(); i += 4) {
                sections[i].reset();
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // The raw value still has its quotes, so it equals the 42 characters put into the text.
    EXPECT_EQ(static_cast<const Field&>(*survivor).raw_val(), value);
    Root other;
    other.add_child(std::move(survivor));
    EXPECT_EQ(other.render(0, "  "), "f7 = " + value + "\n");
}
