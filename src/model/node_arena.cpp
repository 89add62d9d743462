#include "node_arena.h"

#include "quarl/detail/node_memory.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

// Under AddressSanitizer the unused and freed parts of a block are poisoned, so that a node read
// after it was freed is reported even though its block is still allocated.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARL_POISON_NODES 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(QUARL_POISON_NODES)
#define QUARL_POISON_NODES 1
#endif
#ifdef QUARL_POISON_NODES
#include <sanitizer/asan_interface.h>
#define QUARL_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define QUARL_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define QUARL_POISON(address, size) ((void)(address), (void)(size))
#define QUARL_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace quarl_detail {

namespace {

// Every allocation starts with one word naming the block it came from (null for the heap).
constexpr std::size_t kHeader = sizeof(void*);
// The first nodes of an arena come from the heap, so that a small tree (a short text, a copy of a
// few nodes) takes no more memory than its nodes; blocks start after them, small at first and
// doubling up to the largest size.
constexpr std::size_t kHeapAllocations = 32;
constexpr std::size_t kFirstBlockSize = 4 * 1024;
constexpr std::size_t kLargestBlockSize = 64 * 1024;
// Larger objects than this go to the heap, so that a block is never mostly waste.
constexpr std::size_t kLargest = kFirstBlockSize / 8;
// The count of a block in use starts this high, so that nodes freed while the arena still cuts from
// the block never bring it to zero; the arena takes the bias back, less what it handed out, when
// it leaves the block. The arena thus pays no atomic operation per allocation.
constexpr std::size_t kBias = std::size_t(1) << 40;

thread_local NodeArena* current_arena = nullptr;

// The frees of the open batches on this thread that are not applied yet: `count` nodes of `block`.
struct PendingFrees {
    NodeArena::Block* block = nullptr;
    std::size_t count = 0;
    int depth = 0;  // open batches
};
thread_local PendingFrees pending_frees;

constexpr std::size_t round_up(std::size_t size) { return (size + kHeader - 1) / kHeader * kHeader; }

}  // namespace

struct NodeArena::Block {
    explicit Block(std::size_t bytes) : size(bytes) {}
    std::atomic<std::size_t> live{kBias};
    std::size_t size;  // of the whole block, this header included
};

namespace {

// Removes `count` from the live count of `block` and frees the block when nothing is left in it.
void release(NodeArena::Block* block, std::size_t count) noexcept {
    if (block->live.fetch_sub(count, std::memory_order_acq_rel) == count) {
        std::size_t size = block->size;
        block->~Block();
        QUARL_UNPOISON(block, size);
        std::free(block);
    }
}

constexpr std::size_t kBlockStart = round_up(sizeof(NodeArena::Block));

void apply_pending_frees() noexcept {
    if (pending_frees.block != nullptr) {
        release(pending_frees.block, pending_frees.count);
        pending_frees.block = nullptr;
        pending_frees.count = 0;
    }
}

}  // namespace

FreeBatch::FreeBatch() noexcept { ++pending_frees.depth; }

FreeBatch::~FreeBatch() {
    if (--pending_frees.depth == 0) {
        apply_pending_frees();
    }
}

NodeArena::NodeArena() : _heap_allocations_left(kHeapAllocations), _next_block_size(kFirstBlockSize) {}

NodeArena::~NodeArena() { leave_block(); }

NodeArena::Scope::Scope(NodeArena& arena) : _previous(current_arena) { current_arena = &arena; }

NodeArena::Scope::~Scope() { current_arena = _previous; }

NodeArena::Outside::Outside() : _previous(current_arena) { current_arena = nullptr; }

NodeArena::Outside::~Outside() { current_arena = _previous; }

void NodeArena::leave_block() {
    if (_block != nullptr) {
        release(_block, kBias - _handed_out);
        _block = nullptr;
        _next = _end = nullptr;
        _handed_out = 0;
    }
}

void* NodeArena::allocate(std::size_t size) {
    std::size_t need = kHeader + round_up(size);
    if (static_cast<std::size_t>(_end - _next) < need) {
        std::size_t size = _next_block_size;
        void* memory = std::malloc(size);
        if (memory == nullptr) {
            throw std::bad_alloc();
        }
        leave_block();
        _next_block_size = std::min(size * 2, kLargestBlockSize);
        _block = new (memory) Block(size);
        _next = static_cast<char*>(memory) + kBlockStart;
        _end = static_cast<char*>(memory) + size;
        QUARL_POISON(_next, size - kBlockStart);
    }
    char* start = _next;
    QUARL_UNPOISON(start, need);
    _next += need;
    ++_handed_out;
    *reinterpret_cast<Block**>(start) = _block;
    return start + kHeader;
}

void* allocate_node(std::size_t size) {
    NodeArena* arena = current_arena;
    if (arena != nullptr && size <= kLargest) {
        if (arena->_heap_allocations_left == 0) {
            return arena->allocate(size);
        }
        --arena->_heap_allocations_left;
    }
    void* memory = std::malloc(kHeader + size);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    *static_cast<NodeArena::Block**>(memory) = nullptr;
    return static_cast<char*>(memory) + kHeader;
}

void free_node(void* memory, std::size_t size) noexcept {
    if (memory == nullptr) {
        return;
    }
    char* start = static_cast<char*>(memory) - kHeader;
    NodeArena::Block* block = *reinterpret_cast<NodeArena::Block**>(start);
    if (block == nullptr) {
        std::free(start);
        return;
    }
    QUARL_POISON(start, kHeader + round_up(size));
    if (pending_frees.depth == 0) {
        release(block, 1);
    } else if (block == pending_frees.block) {
        ++pending_frees.count;
    } else {
        apply_pending_frees();
        pending_frees.block = block;
        pending_frees.count = 1;
    }
}

void* NodeMemory::operator new(std::size_t size) { return allocate_node(size); }

void NodeMemory::operator delete(void* memory, std::size_t size) noexcept { free_node(memory, size); }

}  // namespace quarl_detail
