/*
 * Hands out zeroed blocks that can own further blocks, so that one freeBuffer call releases a
 * whole result. Callers get a pointer just past a hidden header, and headerOf steps back to it.
 * Blocks from allocateMore hang on their parent's header in a list guarded by one lock, and the
 * magic value tells parents from children.
 */
#include "msgstore/core/MapiAlloc.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "msgstore/api/MapiCodes.h"

namespace msgstore {
namespace {

constexpr std::uint32_t kParentMagic = 0x4D415042;  // "BPAM"
constexpr std::uint32_t kChildMagic = 0x4D414343;

// Every block starts with this header; 16 bytes keep the payload 16-byte aligned.
struct alignas(16) BlockHeader {
    std::uint32_t magic;
    std::uint32_t reserved;
    BlockHeader* nextChild;
};
static_assert(sizeof(BlockHeader) == 16);

std::mutex& chainLock() {
    static std::mutex m;
    return m;
}

// `p` must come from newBlock, since the bytes in front of it are taken as a header.
BlockHeader* headerOf(void* p) { return reinterpret_cast<BlockHeader*>(static_cast<char*>(p) - sizeof(BlockHeader)); }

void* newBlock(std::size_t cb, std::uint32_t magic) {
    if (cb > 0x7FFFFFF0u) return nullptr;
    // A request for 0 bytes still gets 1, so it yields a valid pointer.
    auto* h = static_cast<BlockHeader*>(std::calloc(1, sizeof(BlockHeader) + (cb ? cb : 1)));
    if (!h) return nullptr;
    h->magic = magic;
    h->nextChild = nullptr;
    return reinterpret_cast<char*>(h) + sizeof(BlockHeader);
}

} // namespace

mapi::SCODE allocateBuffer(mapi::ULONG cb, void** out) {
    if (!out) return mapi::MAPI_E_INVALID_PARAMETER;
    *out = newBlock(cb, kParentMagic);
    return *out ? S_OK : mapi::MAPI_E_NOT_ENOUGH_MEMORY;
}

mapi::SCODE allocateMore(mapi::ULONG cb, void* parent, void** out) {
    if (!out) return mapi::MAPI_E_INVALID_PARAMETER;
    *out = nullptr;
    // A child is refused as a parent, which keeps every chain one level deep.
    if (!parent || headerOf(parent)->magic != kParentMagic) return mapi::MAPI_E_INVALID_PARAMETER;
    void* child = newBlock(cb, kChildMagic);
    if (!child) return mapi::MAPI_E_NOT_ENOUGH_MEMORY;
    BlockHeader* ph = headerOf(parent);
    std::lock_guard<std::mutex> g(chainLock());
    headerOf(child)->nextChild = ph->nextChild;
    ph->nextChild = headerOf(child);
    *out = child;
    return S_OK;
}

mapi::ULONG freeBuffer(void* buffer) {
    if (!buffer) return 0;
    BlockHeader* h = headerOf(buffer);
    if (h->magic != kParentMagic) return 0;  // a child is freed with its parent
    BlockHeader* child;
    {
        // The chain is detached under the lock and freed outside it.
        std::lock_guard<std::mutex> g(chainLock());
        child = h->nextChild;
        h->nextChild = nullptr;
    }
    while (child) {
        // Read the link before the block that holds it is freed.
        BlockHeader* next = child->nextChild;
        child->magic = 0;
        std::free(child);
        child = next;
    }
    h->magic = 0;
    std::free(h);
    return 0;
}

void freeRows(mapi::SRowSet* rows) {
    if (!rows) return;
    // The rows go first, because the loop reads their pointers from the set itself.
    for (mapi::ULONG i = 0; i < rows->cRows; ++i) freeBuffer(rows->aRow[i].lpProps);
    freeBuffer(rows);
}

// Without a parent the copy is a block the caller must free; with one it lives until the parent is
// freed.
void* allocCopy(const void* data, std::size_t cb, void* parent) {
    // Tested before the cast to ULONG, which could shorten a larger size and let memcpy run past
    // the block.
    if (cb > 0x7FFFFFF0u) return nullptr;
    void* p = nullptr;
    mapi::SCODE hr = parent ? allocateMore(static_cast<mapi::ULONG>(cb), parent, &p)
                            : allocateBuffer(static_cast<mapi::ULONG>(cb), &p);
    if (FAILED(hr)) return nullptr;
    if (cb) std::memcpy(p, data, cb);
    return p;
}

} // namespace msgstore
