// Parameter paths: normal forms, joining and taking apart, as lookups and edits use them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paths.h"

namespace {

using quarl_detail::components;
using quarl_detail::join_path;
using quarl_detail::last_part;
using quarl_detail::normal_path;
using quarl_detail::parent_path;
using quarl_detail::split_path;
using quarl_detail::within;

// Empty components are dropped before anything is taken apart, so "/Mesh//gen/nx/" gives three
// parts, the parent "Mesh/gen" and the last part "nx". A lone name has an empty parent, and "//"
// behaves like "" in these functions.
TEST(Paths, PartsOfAPath) {
    struct Case {
        std::string path, normal, parent, last;
        std::vector<std::string> parts;
    };
    const std::vector<Case> cases = {
        {"nx", "nx", "", "nx", {"nx"}},
        {"Mesh/nx", "Mesh/nx", "Mesh", "nx", {"Mesh", "nx"}},
        {"/Mesh//gen/nx/", "Mesh/gen/nx", "Mesh/gen", "nx", {"Mesh", "gen", "nx"}},
        {"", "", "", "", {}},
        {"//", "", "", "", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normal_path(c.path), c.normal) << c.path;
        EXPECT_EQ(parent_path(c.path), c.parent) << c.path;
        EXPECT_EQ(last_part(c.path), c.last) << c.path;
        EXPECT_EQ(components(c.path), c.parts) << c.path;
        // A lookup of a path with no parts looks up the path as written.
        EXPECT_EQ(split_path(c.path), c.parts.empty() ? std::vector<std::string>{c.path} : c.parts) << c.path;
    }
}

TEST(Paths, JoinedAndCompared) {
    // An empty side adds no slash: joining "" with "/a//b" gives "a/b" without a leading one, and
    // the joined result is brought to normal form.
    EXPECT_EQ(join_path("", "/a//b"), "a/b");
    EXPECT_EQ(join_path("Mesh", ""), "Mesh");
    EXPECT_EQ(join_path("Mesh", "gen//nx"), "Mesh/gen/nx");
    EXPECT_TRUE(within("Mesh/nx", "Mesh"));
    EXPECT_TRUE(within("Mesh", "Mesh"));
    // Whole components are compared, not characters: "Meshes/nx" begins with the letters "Mesh"
    // but lies in another section. A path does count as within itself.
    EXPECT_FALSE(within("Meshes/nx", "Mesh"));
    EXPECT_EQ(quarl_detail::relative_path("Mesh/gen/nx", "Mesh"), "gen/nx");
}

}  // namespace
