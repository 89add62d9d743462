// How the node classes are laid out, held by the compiler. Node ends in its one-byte kind, and the
// small members of a derived class (flags, a quote character, a column) come first so that they lie in
// the padding after it: a node is as large as Node and its strings, with nothing for the kind.
// node.h includes this after the node classes.
#pragma once

#include <string>

namespace quarl_detail {

// Only an ABI that lays a derived class's members in the tail padding of its base (the Itanium C++
// ABI of GCC and Clang) can keep that promise.
#if defined(__GXX_ABI_VERSION)
static_assert(sizeof(quarl::Section) == sizeof(quarl::Node) + sizeof(std::string),
              "a Section's flag lies in the padding after Node's kind");
static_assert(sizeof(quarl::Comment) == sizeof(quarl::Node) + sizeof(std::string),
              "a Comment's flag lies in the padding after Node's kind");
static_assert(sizeof(quarl::Field) <= sizeof(quarl::Node) + sizeof(int) + 2 * sizeof(std::string),
              "a Field's flags, quote and read mark lie in the padding after Node's kind");
#endif

// The sizes measured with libstdc++ on a 64-bit system, whose std::string takes 32 bytes.
#if defined(__LP64__) && defined(__GLIBCXX__)
static_assert(sizeof(quarl::Node) == 48 && sizeof(quarl::Blank) == 48, "a Node takes 48 bytes");
static_assert(sizeof(quarl::Section) == 80 && sizeof(quarl::Comment) == 80, "a Section and a Comment take 80 bytes");
static_assert(sizeof(quarl::Field) == 112, "a Field takes 112 bytes");
#endif

}  // namespace quarl_detail
