// What node.h must show of a node's file name for speed: the nodes read from one file share one
// reference-counted name, and a tree being destroyed gives the names back in batches. Not for callers:
// Node::filename() is the file name.
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>

namespace quarl {
class Node;
}

namespace quarl_detail {

struct NodeAccess;

// A file name shared, without a copy each, by the nodes read from one file. Copies share one
// reference-counted object; an empty path is stored as no object at all.
class SharedFileName {
public:
    SharedFileName() = default;
    explicit SharedFileName(const std::filesystem::path& path);
    SharedFileName(const SharedFileName& other) noexcept;
    SharedFileName(SharedFileName&& other) noexcept : _shared(other._shared) { other._shared = nullptr; }
    SharedFileName& operator=(const SharedFileName& other) noexcept;
    SharedFileName& operator=(SharedFileName&& other) noexcept;
    ~SharedFileName();

    // The file name; an empty path when none is set.
    const std::filesystem::path& path() const;

private:
    friend class quarl::Node;
    friend struct NodeAccess;
    struct Shared;

    // A copy for a caller that knows no other thread can reach this name yet (a parse stamping the
    // nodes it is building): the count goes up without an atomic read-modify-write.
    SharedFileName _copy_unshared() const;

    // Takes over the references of many handles and gives them back in one step per run of handles
    // of one name: destroying a tree drops all its nodes' names this way.
    class ReleaseBatch {
    public:
        ReleaseBatch() = default;
        ReleaseBatch(const ReleaseBatch&) = delete;
        ReleaseBatch& operator=(const ReleaseBatch&) = delete;
        ~ReleaseBatch() { give_back(); }
        // Empties `handle`, keeping its reference until the batch gives it back.
        void take(SharedFileName& handle) noexcept;

    private:
        void give_back() noexcept;
        Shared* _shared = nullptr;
        std::size_t _count = 0;
    };

    // Gives back `count` references to `shared`, freeing it with the last.
    static void release(Shared* shared, std::size_t count) noexcept;

    Shared* _shared = nullptr;
};

}  // namespace quarl_detail
