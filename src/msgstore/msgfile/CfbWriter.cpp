/*
 * Turns a tree of StorageNode into the bytes of a compound file. Layout works in two phases:
 * build() flattens the tree into entries_ and gives every structure its sector numbers, then
 * write() emits the structures front to back without seeking. Both phases walk entries_ in the
 * same order, so the bytes land where the numbers say; an order changed in one must be changed in
 * the other. The first write error stays in err_ and is returned at the end.
 */
#include "msgstore/msgfile/CfbWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "msgstore/api/MapiCodes.h"
#include "msgstore/msgfile/CfbFormat.h"
#include "platform/text/Utf.h"

namespace msgstore {

using namespace mapi;

namespace {

using namespace cfb;

constexpr SCODE STG_E_INVALIDNAME = makeHResult(0x800300FCu);
constexpr SCODE STG_E_MEDIUMFULL = makeHResult(0x80030070u);

// One directory entry; its index in entries_ is the number that the left, right and child links
// use. `node` points into the caller's tree, which must stay alive and unchanged until write()
// returns.
struct Entry {
    const StorageNode* node = nullptr;
    std::u16string name;
    std::uint8_t type = 0;  // 1 storage, 2 stream, 5 root
    std::uint8_t color = 1;
    std::uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
    std::uint32_t start = kEndOfChain;
    std::uint64_t size = 0;
};

// Folds ASCII and Latin-1 letters only; 0xF7 is left out because it is the division sign. Other
// code units compare as they are.
char16_t upper(char16_t c) {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
    return c;
}

// The order of siblings in a directory tree: shorter names first, then by upper-cased code units.
bool nameLess(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return a.size() < b.size();
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = upper(a[i]), y = upper(b[i]);
        if (x != y) return x < y;
    }
    return false;
}

std::uint64_t ceilDiv(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

class Layout {
public:
    explicit Layout(std::uint32_t sector) : sector_(sector) {}

    // Makes the root entry 0, which place() and writeFat() rely on. Nothing is written yet, so a
    // bad name is reported before the descriptor is touched.
    HRESULT build(const StorageNode& root) {
        entries_.push_back(Entry{&root, u"Root Entry", 5});
        HRESULT hr = addChildren(0);
        if (FAILED(hr)) return hr;
        place();
        return S_OK;
    }

    HRESULT write(int fd) {
        buf_.reserve(1u << 20);
        fd_ = fd;
        writeHeader();
        writeFat();
        writeDifat();
        writeDirectory();
        writeMiniFat();
        writeMiniStream();
        for (const Entry& e : entries_)
            if (e.type == 2 && e.size >= kMiniCutoff) put(e.node->data.data(), e.node->data.size(), true);
        flush();
        return err_;
    }

private:
    // Adds the children of entry `parent`, sorted and linked as a balanced tree, then their children.
    HRESULT addChildren(std::uint32_t parent) {
        // The node pointer stays valid while push_back below may move the entries themselves,
        // which is why those are reached by index.
        const StorageNode* node = entries_[parent].node;
        std::vector<std::uint32_t> ids;
        for (const StorageNode& c : node->children) {
            Entry e;
            e.node = &c;
            e.name = platform::fromUtf8(c.name);
            // The limit counts UTF-16 units, so a surrogate pair takes two. 31 units plus the
            // terminator fill the 64-byte name field exactly.
            if (e.name.empty() || e.name.size() > 31) return STG_E_INVALIDNAME;
            e.type = c.isStream ? 2 : 1;
            if (c.isStream) e.size = c.data.size();
            ids.push_back(static_cast<std::uint32_t>(entries_.size()));
            entries_.push_back(std::move(e));
        }
        std::sort(ids.begin(), ids.end(),
                  [this](std::uint32_t a, std::uint32_t b) { return nameLess(entries_[a].name, entries_[b].name); });
        // After sorting, neighbours that are not strictly ascending are equal under nameLess, so
        // one pass also finds names that differ only in case, such as "Abc" and "ABC".
        for (std::size_t i = 1; i < ids.size(); ++i)
            if (!nameLess(entries_[ids[i - 1]].name, entries_[ids[i]].name)) return STG_E_INVALIDNAME;  // duplicate
        int maxDepth = 0;
        depthOf(0, ids.size(), 0, maxDepth);
        entries_[parent].child = link(ids, 0, ids.size(), 0, maxDepth);
        for (std::uint32_t id : ids)
            if (entries_[id].type == 1) {
                HRESULT hr = addChildren(id);
                if (FAILED(hr)) return hr;
            }
        return S_OK;
    }

    // Finds the deepest level link() will reach, using the same midpoint split. Four ids give
    // levels 0, 1 and 2, so maxDepth is 2.
    static void depthOf(std::size_t lo, std::size_t hi, int depth, int& maxDepth) {
        if (lo >= hi) return;
        maxDepth = std::max(maxDepth, depth);
        std::size_t mid = lo + (hi - lo) / 2;
        depthOf(lo, mid, depth + 1, maxDepth);
        depthOf(mid + 1, hi, depth + 1, maxDepth);
    }

    // A tree split at the middle has every empty link on its last two levels, so black inner
    // nodes and red nodes on the deepest level of an incomplete tree keep the red-black rules.
    std::uint32_t link(const std::vector<std::uint32_t>& ids, std::size_t lo, std::size_t hi, int depth, int maxDepth) {
        if (lo >= hi) return kNoStream;
        std::size_t mid = lo + (hi - lo) / 2;
        Entry& e = entries_[ids[mid]];
        // A full tree has 2^(maxDepth+1)-1 nodes and stays all black. With 4 ids and maxDepth 2, 7
        // != 4, so the one node on level 2 turns red; with 3 ids and maxDepth 1, 3 == 3 and none
        // does.
        bool full = (std::size_t(1) << (maxDepth + 1)) - 1 == ids.size();
        e.color = (depth == maxDepth && !full && depth > 0) ? 0 : 1;
        std::uint32_t l = link(ids, lo, mid, depth + 1, maxDepth);
        std::uint32_t r = link(ids, mid + 1, hi, depth + 1, maxDepth);
        entries_[ids[mid]].left = l;
        entries_[ids[mid]].right = r;
        return ids[mid];
    }

    // Sector numbers: FAT, DIFAT, directory, mini FAT, mini stream, then the large streams.
    void place() {
        // Small streams are numbered in 64-byte mini sectors, separate from the file's own
        // sectors. Streams of 100 and 64 bytes start at 0 and 2 and use three in all; empty
        // streams keep kEndOfChain.
        std::uint64_t miniSectors = 0;
        for (Entry& e : entries_) {
            if (e.type != 2 || e.size == 0 || e.size >= kMiniCutoff) continue;
            e.start = static_cast<std::uint32_t>(miniSectors);
            miniSectors += ceilDiv(e.size, kMiniSector);
        }
        miniSize_ = miniSectors * kMiniSector;
        dirSectors_ = ceilDiv(entries_.size() * 128, sector_);
        miniFatSectors_ = ceilDiv(miniSectors * 4, sector_);
        miniStreamSectors_ = ceilDiv(miniSize_, sector_);
        std::uint64_t data = dirSectors_ + miniFatSectors_ + miniStreamSectors_;
        for (const Entry& e : entries_)
            if (e.type == 2 && e.size >= kMiniCutoff) data += ceilDiv(e.size, sector_);
        const std::uint64_t perSector = sector_ / 4;
        fatSectors_ = 0;
        difatSectors_ = 0;
        // The FAT must also cover its own sectors and the DIFAT's, so the counts are raised until
        // they hold. With 512-byte sectors and 128 data sectors, 128 needs 1 FAT sector, 129 needs
        // 2, 130 still needs 2, and the loop ends.
        for (;;) {
            std::uint64_t total = data + fatSectors_ + difatSectors_;
            std::uint64_t fat = ceilDiv(total, perSector);
            // The header lists the first 109 FAT sectors. A DIFAT sector lists perSector - 1 more,
            // as its last slot links to the next DIFAT sector.
            std::uint64_t difat = fat > kHeaderDifat ? ceilDiv(fat - kHeaderDifat, perSector - 1) : 0;
            if (fat == fatSectors_ && difat == difatSectors_) break;
            fatSectors_ = std::max(fat, fatSectors_);
            difatSectors_ = std::max(difat, difatSectors_);
        }
        std::uint64_t next = fatSectors_ + difatSectors_;
        dirStart_ = next;
        next += dirSectors_;
        miniFatStart_ = miniFatSectors_ ? next : kEndOfChain;
        next += miniFatSectors_;
        // The root entry's start and size describe the mini stream, since that stream has no entry
        // of its own.
        entries_[0].start = miniStreamSectors_ ? static_cast<std::uint32_t>(next) : kEndOfChain;
        entries_[0].size = miniSize_;
        next += miniStreamSectors_;
        for (Entry& e : entries_) {
            if (e.type != 2 || e.size < kMiniCutoff) continue;
            e.start = static_cast<std::uint32_t>(next);
            next += ceilDiv(e.size, sector_);
        }
        totalSectors_ = next;
    }

    // Blocks of 1 MiB or more bypass the buffer, which is flushed first to keep the bytes in
    // order. written_ counts padding too, so it equals the file offset and shows how far the next
    // sector boundary is.
    void put(const void* p, std::size_t n, bool padToSector) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        written_ += n;
        if (n >= (1u << 20)) {
            flush();
            raw(b, n);
        } else {
            buf_.insert(buf_.end(), b, b + n);
            if (buf_.size() >= (1u << 20)) flush();
        }
        if (padToSector && written_ % sector_) {
            std::size_t pad = sector_ - written_ % sector_;
            buf_.insert(buf_.end(), pad, 0);
            written_ += pad;
        }
    }
    void putU32(std::uint32_t v) {
        std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                             static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
        put(b, 4, false);
    }
    void flush() {
        if (!buf_.empty()) raw(buf_.data(), buf_.size());
        buf_.clear();
    }
    // Loops because write() may take only part of the data or be interrupted. Once err_ holds a
    // failure, later calls do nothing, so the callers need no checks of their own.
    void raw(const std::uint8_t* p, std::size_t n) {
        while (n && SUCCEEDED(err_)) {
            ssize_t w = ::write(fd_, p, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                err_ = errno == ENOSPC ? STG_E_MEDIUMFULL : STG_E_WRITEFAULT;
                return;
            }
            p += w;
            n -= static_cast<std::size_t>(w);
        }
    }

    void writeHeader() {
        std::uint8_t h[512] = {};
        std::memcpy(h, kSignature, sizeof kSignature);
        auto u16 = [&h](std::size_t at, std::uint16_t v) {
            h[at] = static_cast<std::uint8_t>(v);
            h[at + 1] = static_cast<std::uint8_t>(v >> 8);
        };
        auto u32 = [&h](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i) h[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        };
        bool v4 = sector_ == 4096;
        u16(0x18, 0x003E);
        u16(0x1A, v4 ? 4 : 3);
        u16(0x1C, 0xFFFE);
        // Sector sizes are stored as powers of two: 9 for 512, 12 for 4096, and 6 below for the
        // 64-byte mini sector.
        u16(0x1E, v4 ? 12 : 9);
        u16(0x20, 6);
        u32(0x28, v4 ? static_cast<std::uint32_t>(dirSectors_) : 0);
        u32(0x2C, static_cast<std::uint32_t>(fatSectors_));
        u32(0x30, static_cast<std::uint32_t>(dirStart_));
        u32(0x38, kMiniCutoff);
        u32(0x3C, static_cast<std::uint32_t>(miniFatStart_));
        u32(0x40, static_cast<std::uint32_t>(miniFatSectors_));
        u32(0x44, difatSectors_ ? static_cast<std::uint32_t>(fatSectors_) : kEndOfChain);
        u32(0x48, static_cast<std::uint32_t>(difatSectors_));
        for (std::size_t i = 0; i < kHeaderDifat; ++i)
            u32(0x4C + 4 * i, i < fatSectors_ ? static_cast<std::uint32_t>(i) : kFreeSect);
        // The header fills one whole sector, so with 4096-byte sectors its 512 bytes are
        // zero-padded and sector 0 begins after the padding.
        put(h, sizeof h, true);
    }

    // One chain of `count` sectors from `start`.
    void chain(std::uint64_t start, std::uint64_t count) {
        // Each slot names the next sector: start 5 and count 3 give 6, 7 and the end mark. A count
        // of 0 writes nothing, so an absent structure may pass kEndOfChain as its start.
        for (std::uint64_t i = 0; i < count; ++i)
            putU32(i + 1 == count ? kEndOfChain : static_cast<std::uint32_t>(start + i + 1));
    }

    // Slot i describes sector i, so these runs must follow the order in which place() numbered
    // them.
    void writeFat() {
        for (std::uint64_t i = 0; i < fatSectors_; ++i) putU32(kFatSect);
        for (std::uint64_t i = 0; i < difatSectors_; ++i) putU32(kDifSect);
        chain(dirStart_, dirSectors_);
        chain(miniFatStart_, miniFatSectors_);
        chain(entries_[0].start, miniStreamSectors_);
        for (const Entry& e : entries_)
            if (e.type == 2 && e.size >= kMiniCutoff) chain(e.start, ceilDiv(e.size, sector_));
        for (std::uint64_t i = totalSectors_; i < fatSectors_ * (sector_ / 4); ++i) putU32(kFreeSect);
    }

    // Continues the list at FAT sector 109, where the header stops. With 512-byte sectors and 110
    // FAT sectors, the one DIFAT sector holds 109, then 126 free slots and the end mark. DIFAT
    // sectors come right after the FAT, hence the link fatSectors_ + d + 1.
    void writeDifat() {
        const std::uint64_t per = sector_ / 4 - 1;
        std::uint64_t fat = kHeaderDifat;
        for (std::uint64_t d = 0; d < difatSectors_; ++d) {
            for (std::uint64_t i = 0; i < per; ++i, ++fat)
                putU32(fat < fatSectors_ ? static_cast<std::uint32_t>(fat) : kFreeSect);
            putU32(d + 1 < difatSectors_ ? static_cast<std::uint32_t>(fatSectors_ + d + 1) : kEndOfChain);
        }
    }

    void writeDirectory() {
        for (const Entry& e : entries_) {
            std::uint8_t d[128] = {};
            for (std::size_t i = 0; i < e.name.size(); ++i) {
                d[2 * i] = static_cast<std::uint8_t>(e.name[i]);
                d[2 * i + 1] = static_cast<std::uint8_t>(e.name[i] >> 8);
            }
            std::uint16_t nameBytes = static_cast<std::uint16_t>((e.name.size() + 1) * 2);
            d[0x40] = static_cast<std::uint8_t>(nameBytes);
            d[0x41] = static_cast<std::uint8_t>(nameBytes >> 8);
            d[0x42] = e.type;
            d[0x43] = e.color;
            auto u32 = [&d](std::size_t at, std::uint32_t v) {
                for (int i = 0; i < 4; ++i) d[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
            };
            u32(0x44, e.left);
            u32(0x48, e.right);
            u32(0x4C, e.child);
            if (e.type != 2) std::memcpy(d + 0x50, e.node->clsid.data(), 16);
            bool hasData = e.type == 5 ? miniSize_ > 0 : (e.type == 2 && e.size > 0);
            // Storages own no data and write 0 here; an empty stream, or a root without a mini
            // stream, writes the end mark.
            u32(0x74, hasData ? e.start : (e.type == 1 ? 0 : kEndOfChain));
            std::uint64_t size = e.type == 1 ? 0 : e.size;
            for (int i = 0; i < 8; ++i) d[0x78 + i] = static_cast<std::uint8_t>(size >> (8 * i));
            put(d, sizeof d, false);
        }
        // Unused entries in the last directory sector.
        for (std::size_t i = entries_.size(); i < dirSectors_ * (sector_ / 128); ++i) {
            std::uint8_t d[128] = {};
            // Sets the left, right and child links to kNoStream; a zero there would name the root
            // entry.
            std::memset(d + 0x44, 0xFF, 12);
            put(d, sizeof d, false);
        }
    }

    // Chains here hold mini sector numbers, in the order place() gave them: streams of 100 and 64
    // bytes give 1, end, end.
    void writeMiniFat() {
        if (!miniFatSectors_) return;
        for (const Entry& e : entries_)
            if (e.type == 2 && e.size > 0 && e.size < kMiniCutoff) chain(e.start, ceilDiv(e.size, kMiniSector));
        std::uint64_t used = miniSize_ / kMiniSector;
        for (std::uint64_t i = used; i < miniFatSectors_ * (sector_ / 4); ++i) putU32(kFreeSect);
    }

    void writeMiniStream() {
        for (const Entry& e : entries_) {
            if (e.type != 2 || e.size == 0 || e.size >= kMiniCutoff) continue;
            put(e.node->data.data(), e.node->data.size(), false);
            // Each stream must start on a mini sector boundary, so 100 bytes get 28 of padding.
            // This goes straight to buf_, so written_ has to be advanced by hand.
            if (std::size_t pad = e.size % kMiniSector ? kMiniSector - e.size % kMiniSector : 0) {
                buf_.insert(buf_.end(), pad, 0);
                written_ += pad;
            }
        }
        if (written_ % sector_) put(nullptr, 0, true);
    }

    std::uint32_t sector_;
    std::vector<Entry> entries_;
    std::uint64_t miniSize_ = 0, dirSectors_ = 0, miniFatSectors_ = 0, miniStreamSectors_ = 0;
    std::uint64_t fatSectors_ = 0, difatSectors_ = 0, dirStart_ = 0, miniFatStart_ = kEndOfChain;
    std::uint64_t totalSectors_ = 0;
    int fd_ = -1;
    std::vector<std::uint8_t> buf_;
    std::uint64_t written_ = 0;
    HRESULT err_ = S_OK;
};

} // namespace

// Refuses other sector sizes before any output. Syncing and closing `fd` is left to the caller.
HRESULT writeCfb(int fd, const StorageNode& root, std::uint32_t sectorSize) {
    if (sectorSize != 512 && sectorSize != 4096) return STG_E_INVALIDPARAMETER;
    Layout layout(sectorSize);
    HRESULT hr = layout.build(root);
    if (FAILED(hr)) return hr;
    return layout.write(fd);
}

} // namespace msgstore
