// Memory for the nodes of one parse or one copy of a tree. Such a tree can hold hundreds of thousands
// of small nodes and is usually dropped whole, so past its first few nodes it is cut from blocks
// (4 KB at first, doubling up to 64 KB) instead of being allocated node by node. Every node still stands alone: it can be removed from its tree, kept and deleted on
// any thread, and a block is given back once the arena has moved past it and its last node is gone.
#pragma once

#include <cstddef>

namespace quarl_detail {

class NodeArena {
public:
    NodeArena();
    NodeArena(const NodeArena&) = delete;
    NodeArena& operator=(const NodeArena&) = delete;
    ~NodeArena();

    // While a Scope lives, node memory on this thread comes from its arena.
    class Scope {
    public:
        explicit Scope(NodeArena& arena);
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        ~Scope();

    private:
        NodeArena* _previous;
    };

    // While an Outside lives, node memory on this thread comes from the heap, whatever arena is in
    // scope: for nodes that live briefly among many that stay, whose blocks they would keep alive.
    class Outside {
    public:
        Outside();
        Outside(const Outside&) = delete;
        Outside& operator=(const Outside&) = delete;
        ~Outside();

    private:
        NodeArena* _previous;
    };

    struct Block;

private:
    friend void* allocate_node(std::size_t size);
    void* allocate(std::size_t size);
    void leave_block();

    Block* _block = nullptr;
    char* _next = nullptr;
    char* _end = nullptr;
    std::size_t _handed_out = 0;  // allocations made from the current block
    std::size_t _heap_allocations_left;
    std::size_t _next_block_size;
};

// While a FreeBatch lives, frees of arena memory on this thread are summed per block and applied
// when the next free is from another block or the batch ends. A tree is mostly freed in the order
// its nodes were cut, so a whole tree costs about one atomic operation per block instead of one per
// node. Batches nest; the outermost applies what is left.
class FreeBatch {
public:
    FreeBatch() noexcept;
    FreeBatch(const FreeBatch&) = delete;
    FreeBatch& operator=(const FreeBatch&) = delete;
    ~FreeBatch();
};

// Memory for one node (or another object freed with free_node): from the arena of the current
// scope, or from the heap outside any. Throws std::bad_alloc.
void* allocate_node(std::size_t size);
// Frees the `size` bytes at `memory` from allocate_node, whichever way they were made and on
// whichever thread.
void free_node(void* memory, std::size_t size) noexcept;

}  // namespace quarl_detail
