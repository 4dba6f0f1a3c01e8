#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace paper {

// Memory for buffers that may hold a whole table. Filling fresh memory page by page takes a
// fault every four kilobytes, which on a virtual machine costs more than the copying itself:
// blocks of megabytes are mapped in huge pages where the system has them (a fault per two
// megabytes), smaller mapped blocks are made resident a few megabytes at a time in one call.
// Small blocks come from the heap.
namespace largememory {

// From this size on, a block is mapped rather than taken from the heap.
constexpr size_t kMappedFrom = size_t(256) << 10;

// The parts of this memory, one bit each, that can be turned off to measure what each brings
// (the benchmark's --memory-layers). All are on unless said otherwise before the first block.
enum Layer : unsigned {
    HugePages = 1,  // blocks of 4 MB and more in huge pages
    Remap = 2,      // growth by remapping rather than copying
    Populate = 4,   // pages made resident a few megabytes at a time, in one call
    Spares = 8,     // mapped blocks given back kept, up to 128 MB, for the next ones
    Prefault = 16,  // fresh huge-page blocks made resident ahead of the writing by a thread
    AllLayers = 31,
};
void setLayers(unsigned layers);
bool has(Layer layer);

// The size in which a block of bytes is mapped, and whether it takes huge pages.
size_t mappedSize(size_t bytes);
bool inHugePages(size_t bytes);
// A mapped block of bytes, resident unless said otherwise; throws std::bad_alloc.
void* map(size_t bytes, bool resident = true);
void unmap(void* data, size_t bytes);
// Grows or shrinks a mapped block, keeping its contents (by remapping, without copying); the
// new part is not resident yet.
void* remap(void* data, size_t oldBytes, size_t newBytes);
// Makes [data, data + bytes) of a mapped block resident.
void makeResident(void* data, size_t bytes);
// Gives the pages of [data, data + bytes) of a mapped block back; they read as zeros.
void discard(void* data, size_t bytes);

}  // namespace largememory

// For std::vector: large arrays are mapped and resident at once.
template <class T>
struct LargeAllocator {
    using value_type = T;
    LargeAllocator() = default;
    template <class U>
    LargeAllocator(const LargeAllocator<U>&) {}

    T* allocate(size_t n) {
        const size_t bytes = n * sizeof(T);
        if (bytes >= largememory::kMappedFrom) return static_cast<T*>(largememory::map(bytes));
        if (void* data = std::malloc(bytes)) return static_cast<T*>(data);
        throw std::bad_alloc();
    }
    void deallocate(T* data, size_t n) {
        const size_t bytes = n * sizeof(T);
        if (bytes >= largememory::kMappedFrom)
            largememory::unmap(data, bytes);
        else
            std::free(data);
    }
    template <class U>
    bool operator==(const LargeAllocator<U>&) const {
        return true;
    }
};

// One block that grows and keeps its contents, made resident as it is filled: room for
// growth costs address space only. A mapped block given back is kept, up to a bound, for the
// next one asked for, so that a cursor or window opened again fills resident memory.
class LargeMemory {
public:
    LargeMemory() = default;
    ~LargeMemory();
    LargeMemory(const LargeMemory&) = delete;
    LargeMemory& operator=(const LargeMemory&) = delete;
    LargeMemory(LargeMemory&& other) noexcept;
    LargeMemory& operator=(LargeMemory&& other) noexcept;

    char* data() const { return m_data; }
    size_t capacity() const { return m_capacity; }
    // Makes room for at least bytes, keeping what the block holds.
    void reserve(size_t bytes);
    // Says that the first bytes are about to be written.
    void use(size_t bytes) {
        if (bytes > m_resident) makeResident(bytes);
    }
    // Says that the block holds used bytes now that its first filling is done: what was made
    // resident ahead of the writing beyond them goes back.
    void settle(size_t used);

private:
    void makeResident(size_t bytes);
    void stopAhead();
    void release();

    char* m_data = nullptr;
    size_t m_capacity = 0;
    // Bytes known to be resident (all of a heap block), or asked to be made resident ahead.
    size_t m_resident = 0;
    bool m_mapped = false;
    bool m_ahead = false;  // pages are being made resident ahead of the writing
};

// An array of plain values in a LargeMemory: grows without copying and without a page fault per
// page, and keeps its memory when cleared.
template <class T>
class LargeArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    LargeArray() = default;
    LargeArray(LargeArray&& other) noexcept
        : m_memory(std::move(other.m_memory)), m_size(std::exchange(other.m_size, 0)) {}
    LargeArray& operator=(LargeArray&& other) noexcept {
        m_memory = std::move(other.m_memory);
        m_size = std::exchange(other.m_size, 0);
        return *this;
    }

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T* data() { return reinterpret_cast<T*>(m_memory.data()); }
    const T* data() const { return reinterpret_cast<const T*>(m_memory.data()); }
    T& operator[](size_t i) { return data()[i]; }
    const T& operator[](size_t i) const { return data()[i]; }
    T* begin() { return data(); }
    T* end() { return data() + m_size; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + m_size; }
    const T* cbegin() const { return data(); }
    const T* cend() const { return data() + m_size; }
    T& back() { return data()[m_size - 1]; }
    const T& back() const { return data()[m_size - 1]; }

    void clear() { m_size = 0; }
    void reserve(size_t n) { m_memory.reserve(n * sizeof(T)); }
    // New elements are value-initialized.
    void resize(size_t n) {
        if (n > m_size)
            std::memset(static_cast<void*>(extend(n - m_size)), 0, (n - m_size) * sizeof(T));
        m_size = n;
    }
    void assign(size_t n, const T& value) {
        m_size = 0;
        std::fill_n(extend(n), n, value);
    }
    void push_back(const T& value) { *extend(1) = value; }
    void pop_back() { --m_size; }
    void append(const T* values, size_t n) {
        if (n) std::memcpy(static_cast<void*>(extend(n)), values, n * sizeof(T));
    }

    // Room for n more elements at the end, counted in the size and not initialized; returns
    // the first.
    T* extend(size_t n) {
        const size_t bytes = (m_size + n) * sizeof(T);
        if (bytes > m_memory.capacity())
            m_memory.reserve(std::max(bytes, m_memory.capacity() / 2 * 3 + 4096));
        m_memory.use(bytes);
        T* at = data() + m_size;
        m_size += n;
        return at;
    }

private:
    LargeMemory m_memory;
    size_t m_size = 0;
};

}  // namespace paper
