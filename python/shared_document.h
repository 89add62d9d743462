// The SourceDocument that Python holds: the document with the lock that every call touching it takes.
//
// A document changes inside even its const calls (it settles its effective tree, orders which item
// wrote each node and builds its name index and line tables when first asked, and reading a value
// marks it read), and some calls release the GIL while they work, so that other threads run on. Two
// threads that call into one document therefore take turns: each call holds the document's lock for
// as long as it uses the document, and the document is reached only through that lock.
//
// A call waits for the lock without the GIL, since the thread holding it may need the GIL to finish.
// What a call hands back to Python is made into Python objects after it lets the lock go.
#pragma once

#include <nanobind/nanobind.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <utility>
#include <vector>

#include "quarl/source.h"

namespace quarl_python {

class SharedDocument {
public:
    explicit SharedDocument(quarl::SourceDocument document) : _document(std::move(document)) {}
    // Moved only while it is made, before any other thread can reach it: the lock is not moved.
    SharedDocument(SharedDocument&& other) noexcept : _document(std::move(other._document)) {}
    SharedDocument(const SharedDocument&) = delete;
    SharedDocument& operator=(const SharedDocument&) = delete;
    SharedDocument& operator=(SharedDocument&&) = delete;

    // The document, held by the calling thread for as long as the Held lives.
    class Held {
    public:
        quarl::SourceDocument& operator*() const { return *_document; }
        quarl::SourceDocument* operator->() const { return _document; }

    private:
        friend class SharedDocument;
        Held(std::unique_lock<std::mutex> lock, quarl::SourceDocument& document)
            : _lock(std::move(lock)), _document(&document) {}
        std::unique_lock<std::mutex> _lock;
        quarl::SourceDocument* _document;
    };

    // Takes the lock, waiting without the GIL when another thread holds it. Call with the GIL held.
    Held hold() {
        std::unique_lock<std::mutex> lock(_mutex, std::try_to_lock);
        if (!lock.owns_lock()) {
            nanobind::gil_scoped_release release;
            lock.lock();
        }
        return Held(std::move(lock), _document);
    }

private:
    quarl::SourceDocument _document;
    std::mutex _mutex;
};

// The SourceDocuments among the arguments of one call, each held once and taken in one order (that of
// their addresses), so that two calls that hold the same two documents never wait on each other.
class HeldDocuments {
public:
    explicit HeldDocuments(std::initializer_list<nanobind::handle> arguments) {
        std::vector<SharedDocument*> documents;
        for (nanobind::handle argument : arguments) {
            if (nanobind::isinstance<SharedDocument>(argument)) {
                documents.push_back(nanobind::inst_ptr<SharedDocument>(argument));
            }
        }
        std::sort(documents.begin(), documents.end(), std::less<SharedDocument*>());
        documents.erase(std::unique(documents.begin(), documents.end()), documents.end());
        for (SharedDocument* document : documents) {
            _held.emplace_back(document, document->hold());
        }
    }

    // The document of `argument`, held; null when `argument` is not a SourceDocument.
    quarl::SourceDocument* of(nanobind::handle argument) const {
        if (!nanobind::isinstance<SharedDocument>(argument)) {
            return nullptr;
        }
        const SharedDocument* shared = nanobind::inst_ptr<SharedDocument>(argument);
        for (const auto& [document, held] : _held) {
            if (document == shared) {
                return &*held;
            }
        }
        return nullptr;
    }

private:
    std::vector<std::pair<SharedDocument*, SharedDocument::Held>> _held;
};

}  // namespace quarl_python
