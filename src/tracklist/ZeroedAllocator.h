#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

// An allocator for big tables that start as zeros: the block comes from calloc, which maps a
// big one as fresh pages of the system, already zero, and value-initialising an element leaves
// it so. A table of megabytes thus costs its pages only as they are written, not all at once
// when it is made.
template <typename T>
struct ZeroedAllocator {
    using value_type = T;

    ZeroedAllocator() = default;
    template <typename U>
    ZeroedAllocator(const ZeroedAllocator<U>&) {}

    T* allocate(size_t count) {
        if (void* block = std::calloc(count, sizeof(T)))
            return static_cast<T*>(block);
        throw std::bad_alloc();
    }
    void deallocate(T* block, size_t) { std::free(block); }

    template <typename U>
    void construct(U*) noexcept {}  // calloc's zero stays
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }

    template <typename U>
    bool operator==(const ZeroedAllocator<U>&) const {
        return true;
    }
};
