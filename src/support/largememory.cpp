#include "support/largememory.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#define PAPER_MAPPED_MEMORY 1
#endif

namespace paper {

namespace largememory {

namespace {

constexpr size_t kPage = size_t(4) << 10;
constexpr size_t kHugePage = size_t(2) << 20;
// From this size on, a block is mapped in huge pages: filling one takes a fault per two
// megabytes. Smaller blocks would waste too much of their last huge page.
constexpr size_t kHugeFrom = size_t(4) << 20;
// From this size on, a block starts on a huge page: its whole huge pages can be huge, while
// the rest stays in small ones.
constexpr size_t kAlignedFrom = kHugePage;

size_t roundUp(size_t bytes, size_t unit) { return (bytes + unit - 1) / unit * unit; }

std::atomic<unsigned> g_layers{AllLayers};

}  // namespace

void setLayers(unsigned layers) { g_layers = layers & AllLayers; }

bool has(Layer layer) { return (g_layers.load(std::memory_order_relaxed) & layer) != 0; }

size_t mappedSize(size_t bytes) {
    return inHugePages(bytes) ? roundUp(bytes, kHugePage) : roundUp(bytes, kPage);
}

bool inHugePages(size_t bytes) { return bytes >= kHugeFrom && has(HugePages); }

#if PAPER_MAPPED_MEMORY

namespace {

// Address space of bytes (a multiple of the page) that starts on a huge page, so that its
// whole huge pages can be huge.
char* mapAligned(size_t bytes) {
    void* any = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (any == MAP_FAILED) throw std::bad_alloc();
    char* start = static_cast<char*>(any);
    char* aligned = reinterpret_cast<char*>(roundUp(reinterpret_cast<size_t>(start), kHugePage));
    if (aligned > start) munmap(start, size_t(aligned - start));
    munmap(aligned + bytes, size_t(start + kHugePage - aligned));
    return aligned;
}

// A system without huge pages keeps the small ones, which only costs time.
void preferHugePages(char* data, size_t bytes) { madvise(data, bytes, MADV_HUGEPAGE); }

}  // namespace

void* map(size_t bytes, bool resident) {
    const size_t size = mappedSize(bytes);
    resident = resident && has(Populate);
    if (size >= kAlignedFrom && has(HugePages)) {
        char* data = mapAligned(size);
        preferHugePages(data, size);
        if (resident && !inHugePages(size)) makeResident(data, size);
        return data;
    }
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) throw std::bad_alloc();
    if (resident) makeResident(data, size);
    return data;
}

void unmap(void* data, size_t bytes) { munmap(data, mappedSize(bytes)); }

void* remap(void* data, size_t oldBytes, size_t newBytes) {
    const size_t oldSize = mappedSize(oldBytes), newSize = mappedSize(newBytes);
    if (newSize >= kAlignedFrom && has(HugePages)) {
        // The pages move to an aligned place, which the move takes over.
        char* target = mapAligned(newSize);
        void* moved = mremap(data, oldSize, newSize, MREMAP_MAYMOVE | MREMAP_FIXED,
                             static_cast<void*>(target));
        if (moved == MAP_FAILED) {
            munmap(target, newSize);
            throw std::bad_alloc();
        }
        preferHugePages(target, newSize);
        return target;
    }
    void* moved = mremap(data, oldSize, newSize, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) throw std::bad_alloc();
    return moved;
}

void discard(void* data, size_t bytes) { madvise(data, bytes, MADV_DONTNEED); }

void makeResident(void* data, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    // A kernel without it leaves the pages to be faulted in one by one, which only costs time.
    madvise(data, bytes, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)bytes;
#endif
}

#else

void* map(size_t bytes, bool) {
    if (void* data = std::malloc(bytes)) return data;
    throw std::bad_alloc();
}

void unmap(void* data, size_t) { std::free(data); }

void* remap(void* data, size_t, size_t newBytes) {
    if (void* moved = std::realloc(data, newBytes)) return moved;
    throw std::bad_alloc();
}

void makeResident(void*, size_t) {}

void discard(void*, size_t) {}

#endif

}  // namespace largememory

namespace {

// Pages are made resident this many bytes ahead of the writing.
constexpr size_t kResidentStep = size_t(1) << 20;

// Mapped blocks given back, kept for the next ones asked for: a window opened again, or a
// cursor opened anew, fills memory that is resident already instead of faulting in fresh
// pages. Bounded, so that what a closed window leaves stays modest.
class SpareBlocks {
public:
    // Never destroyed: a block may come back while the program ends.
    static SpareBlocks& instance() {
        static auto* spares = new SpareBlocks;
        return *spares;
    }

    // The smallest kept block of at least bytes, or none.
    std::pair<char*, size_t> take(size_t bytes) {
        if (!largememory::has(largememory::Spares)) return {nullptr, 0};
        const std::lock_guard<std::mutex> lock(m_mutex);
        auto best = m_blocks.end();
        for (auto it = m_blocks.begin(); it != m_blocks.end(); ++it)
            if (it->size >= bytes && (best == m_blocks.end() || it->size < best->size)) best = it;
        if (best == m_blocks.end()) return {nullptr, 0};
        const Block block = *best;
        m_blocks.erase(best);
        m_total -= block.size;
        return {block.data, block.size};
    }

    void give(char* data, size_t size) {
        if (largememory::has(largememory::Spares)) {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (m_blocks.size() < kMostBlocks && m_total + size <= kMostBytes) {
                m_blocks.push_back({data, size});
                m_total += size;
                return;
            }
        }
        largememory::unmap(data, size);
    }

private:
    static constexpr size_t kMostBlocks = 8;
    static constexpr size_t kMostBytes = size_t(128) << 20;
    struct Block {
        char* data;
        size_t size;
    };
    std::mutex m_mutex;
    std::vector<Block> m_blocks;
    size_t m_total = 0;
};

// Set once the prefault thread has been stopped at the end of the program: blocks released
// after that are never made resident ahead. Constant-initialized, so it outlives every object.
std::atomic<bool> g_prefaulterGone{false};

// Makes the pages of fresh huge-page blocks resident on another core, a little ahead of the
// writing: the writer (a table being read) then finds its pages there. A fresh page costs more
// than its writing, most of all on a virtual machine. Its thread starts with the first request
// and is stopped and joined when the program ends.
class Prefaulter {
public:
    // Null once the program is ending.
    static Prefaulter* instance() {
        if (g_prefaulterGone.load()) return nullptr;
        static Prefaulter prefaulter;
        return &prefaulter;
    }

    ~Prefaulter() {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
            m_queue.clear();
        }
        m_wake.notify_one();
        if (m_thread.joinable()) m_thread.join();
        g_prefaulterGone = true;
    }

    void request(const void* owner, char* data, size_t bytes) {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop) return;
            m_queue.push_back({owner, data, bytes});
            if (!m_thread.joinable()) m_thread = std::thread([this] { run(); });
        }
        m_wake.notify_one();
    }

    // Drops what was asked for owner and waits until nothing is done for it: before its block
    // moves, shrinks or goes.
    void forget(const void* owner) {
        std::unique_lock<std::mutex> lock(m_mutex);
        std::erase_if(m_queue, [owner](const Request& r) { return r.owner == owner; });
        m_idle.wait(lock, [this, owner] { return m_busyWith != owner; });
    }

private:
    struct Request {
        const void* owner;
        char* data;
        size_t bytes;
    };

    void run() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_stop) return;
            const Request r = m_queue.front();
            m_queue.pop_front();
            m_busyWith = r.owner;
            lock.unlock();
            largememory::makeResident(r.data, r.bytes);
            lock.lock();
            m_busyWith = nullptr;
            m_idle.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake, m_idle;
    std::deque<Request> m_queue;
    const void* m_busyWith = nullptr;
    bool m_stop = false;
    std::thread m_thread;
};

void forgetAhead(const void* owner) {
    if (Prefaulter* prefaulter = Prefaulter::instance()) prefaulter->forget(owner);
}

}  // namespace

LargeMemory::~LargeMemory() { release(); }

LargeMemory::LargeMemory(LargeMemory&& other) noexcept {
    other.stopAhead();
    m_data = std::exchange(other.m_data, nullptr);
    m_capacity = std::exchange(other.m_capacity, 0);
    m_resident = std::exchange(other.m_resident, 0);
    m_mapped = std::exchange(other.m_mapped, false);
}

LargeMemory& LargeMemory::operator=(LargeMemory&& other) noexcept {
    if (this == &other) return *this;
    release();
    other.stopAhead();
    m_data = std::exchange(other.m_data, nullptr);
    m_capacity = std::exchange(other.m_capacity, 0);
    m_resident = std::exchange(other.m_resident, 0);
    m_mapped = std::exchange(other.m_mapped, false);
    return *this;
}

void LargeMemory::stopAhead() {
    if (!m_ahead) return;
    forgetAhead(this);
    m_ahead = false;
    // From now on its pages are faulted in as they are written.
    m_resident = m_capacity;
}

void LargeMemory::settle(size_t used) {
    if (!m_ahead) return;
    const size_t resident = m_resident;
    stopAhead();
    // Pages made resident ahead of what was written go back.
    const size_t keep = std::min(m_capacity, largememory::roundUp(used, largememory::kHugePage));
    if (resident > keep) largememory::discard(m_data + keep, resident - keep);
}

void LargeMemory::release() {
    stopAhead();
    if (m_mapped)
        SpareBlocks::instance().give(m_data, m_capacity);
    else
        std::free(m_data);
    m_data = nullptr;
}

void LargeMemory::reserve(size_t bytes) {
    if (bytes <= m_capacity) return;
    if (bytes < largememory::kMappedFrom) {
        char* data = static_cast<char*>(std::realloc(m_data, bytes));
        if (!data) throw std::bad_alloc();
        m_data = data;
        m_capacity = m_resident = bytes;
        return;
    }
    size_t capacity = largememory::mappedSize(bytes);
    bool fresh = false;
    // Nothing may be made resident while the block moves.
    if (m_ahead) forgetAhead(this);
    if (m_mapped && largememory::has(largememory::Remap)) {
        m_data = static_cast<char*>(largememory::remap(m_data, m_capacity, capacity));
    } else {
        // Leaving the heap (or growing without remapping): what the block holds is copied once.
        m_ahead = false;
        auto [data, size] = SpareBlocks::instance().take(capacity);
        if (data) {
            capacity = size;
            m_resident = 0;
        } else {
            data = static_cast<char*>(largememory::map(capacity, false));
            fresh = true;
        }
        if (m_data) {
            std::memcpy(data, m_data, m_capacity);
            if (m_mapped)
                SpareBlocks::instance().give(m_data, m_capacity);
            else
                std::free(m_data);
        }
        m_data = data;
        m_mapped = true;
    }
    m_capacity = capacity;
    if (!largememory::inHugePages(capacity)) {
        m_ahead = false;
        return;
    }
    // A fresh block of huge pages is made resident ahead of the writing until it settles; any
    // other is faulted in as it is written, a fault per huge page.
    if (fresh && largememory::has(largememory::Prefault) && Prefaulter::instance()) {
        m_ahead = true;
        m_resident = 0;
    } else if (!m_ahead) {
        m_resident = capacity;
    }
}

void LargeMemory::makeResident(size_t bytes) {
    if (!m_mapped) {
        m_resident = m_capacity;
        return;
    }
    if (m_ahead) {
        // To the end of the huge page after the one being written.
        const size_t huge = largememory::kHugePage;
        const size_t upTo = std::min(m_capacity, (bytes / huge + 2) * huge);
        if (Prefaulter* prefaulter = Prefaulter::instance())
            prefaulter->request(this, m_data + m_resident, upTo - m_resident);
        m_resident = upTo;
        return;
    }
    if (!largememory::has(largememory::Populate)) {
        m_resident = m_capacity;
        return;
    }
    const size_t upTo = std::min(m_capacity, std::max(bytes, m_resident + kResidentStep));
    // From the page in which the resident part ends.
    const size_t from = m_resident / largememory::kPage * largememory::kPage;
    largememory::makeResident(m_data + from, upTo - from);
    m_resident = upTo;
}

}  // namespace paper
