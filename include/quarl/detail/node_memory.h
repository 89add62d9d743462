// What node.h must show of a node's memory for speed. While a parse or a copy of a tree runs, its
// nodes are cut from large blocks (a block is given back once every node in it is gone); otherwise
// each node comes from the heap. Either way a node is created with new and deleted with delete like
// any object, alone or with its tree: Node takes these operators from this base, which adds no bytes.
#pragma once

#include <cstddef>

namespace quarl_detail {

class NodeMemory {
public:
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void* memory, std::size_t size) noexcept;
    static void operator delete(void*, void*) noexcept {}

protected:
    NodeMemory() = default;
    ~NodeMemory() = default;
};

}  // namespace quarl_detail
