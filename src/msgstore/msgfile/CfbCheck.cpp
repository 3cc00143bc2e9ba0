/*
 * Checks the structure of a compound file held in memory and words the first problem found. The
 * stages run in a fixed order because each relies on the one before: header fields give the sector
 * size and counts, these lead to the FAT, the FAT to the directory, mini FAT and mini stream, and
 * the directory to the tree walk. One helper follows chains in both the FAT and the mini FAT,
 * refusing cycles and out-of-range links. The contents of streams are not examined.
 */
#include "msgstore/msgfile/CfbCheck.h"

#include "msgstore/msgfile/CfbFormat.h"

#include <cstring>
#include <vector>

namespace msgstore {
namespace {

using namespace cfb;
constexpr std::uint32_t kFree = kFreeSect;
constexpr std::uint32_t kEnd = kEndOfChain;
constexpr std::uint32_t kFatSector = kFatSect;
constexpr std::uint32_t kDifSector = kDifSect;

std::string num(std::uint64_t v) { return std::to_string(v); }

// Meant for one run: the tables are appended to and not cleared. It keeps a reference to the file
// and pointers into it, so the buffer must outlive the checker unchanged.
class Checker {
public:
    explicit Checker(const Bytes& f) : f_(f) {}
    std::string why;

    bool run() {
        // Must come first, as the header reads below do no bounds check of their own. The last of
        // them, the 109th FAT sector number, ends at 0x4C + 4 * 109 = 512.
        if (f_.size() < 512) return fail("file of " + num(f_.size()) + " bytes is shorter than a header (512)");
        if (f_.size() > kMaxCompoundFileSize)
            return fail("file of " + num(f_.size()) + " bytes is above the limit of " + num(kMaxCompoundFileSize));
        if (std::memcmp(f_.data(), kSignature, 8) != 0) return fail("header: no compound-file signature");
        std::uint16_t major = getU16(at(0x1A));
        std::uint16_t byteOrder = getU16(at(0x1C));
        std::uint16_t shift = getU16(at(0x1E));
        std::uint16_t miniShift = getU16(at(0x20));
        if (byteOrder != 0xFFFE) return fail("header: byte order " + num(byteOrder) + " is not 0xFFFE");
        // Fixed at 6 because the code further down uses 64-byte mini sectors as a constant, as it
        // does the 4096 cutoff.
        if (miniShift != 6) return fail("header: mini sector shift " + num(miniShift) + " is not 6");
        if (!((major == 3 && shift == 9) || (major == 4 && shift == 12)))
            return fail("header: version " + num(major) + " with sector shift " + num(shift) + " (3/9 or 4/12 expected)");
        sector_ = std::size_t(1) << shift;
        // With 4096-byte sectors, a file of 512 to 4095 bytes gets this far, and the subtraction
        // in the sector count would wrap.
        if (f_.size() < sector_) return fail("file of " + num(f_.size()) + " bytes is shorter than one sector");
        // The header takes up one sector and the rest is rounded up: 1512 bytes in 512-byte
        // sectors leave 1000, giving 2.
        sectors_ = (f_.size() - sector_ + sector_ - 1) / sector_;  // a short last sector counts
        std::uint32_t numFat = getU32(at(0x2C));
        std::uint32_t firstDir = getU32(at(0x30));
        if (getU32(at(0x38)) != 4096) return fail("header: mini stream cutoff " + num(getU32(at(0x38))) + " is not 4096");
        std::uint32_t firstMiniFat = getU32(at(0x3C));
        std::uint32_t numMiniFat = getU32(at(0x40));
        std::uint32_t firstDifat = getU32(at(0x44));
        std::uint32_t numDifat = getU32(at(0x48));
        // Ties the counts to the file size, so a header cannot ask for more table sectors than the
        // file could hold.
        if (numFat > sectors_ || numDifat > sectors_ || numMiniFat > sectors_)
            return fail("header: " + num(numFat) + " FAT, " + num(numDifat) + " DIFAT and " + num(numMiniFat) +
                        " mini FAT sectors in a file of " + num(sectors_) + " sectors");

        // The FAT sectors: 109 in the header, the rest in the DIFAT chain.
        std::vector<std::uint32_t> fatSectors;
        for (std::size_t i = 0; i < 109 && fatSectors.size() < numFat; ++i)
            fatSectors.push_back(getU32(at(0x4C + 4 * i)));
        std::uint32_t dif = firstDifat;
        std::vector<bool> seenDif(sectors_, false);
        for (std::uint32_t k = 0; k < numDifat && fatSectors.size() < numFat; ++k) {
            if (dif >= sectors_ || seenDif[dif])
                return fail("DIFAT sector " + num(dif) + " out of range (" + num(sectors_) + " sectors) or in a loop");
            seenDif[dif] = true;
            const std::uint8_t* p = sectorData(dif);
            if (!p) return fail("DIFAT sector " + num(dif) + " runs past the end of the file");
            // The last number in a DIFAT sector links to the next one, so a 512-byte sector lists
            // 127 FAT sectors.
            std::size_t per = sector_ / 4 - 1;
            for (std::size_t i = 0; i < per && fatSectors.size() < numFat; ++i) fatSectors.push_back(getU32(p + 4 * i));
            dif = getU32(p + 4 * per);
        }
        if (fatSectors.size() != numFat)
            return fail("the DIFAT lists " + num(fatSectors.size()) + " of " + num(numFat) + " FAT sectors");
        // Order matters: the FAT is indexed by sector number, so with 512-byte sectors the second
        // FAT sector describes sectors 128 to 255.
        for (std::uint32_t s : fatSectors) {
            const std::uint8_t* p = s < sectors_ ? sectorData(s) : nullptr;
            if (!p) return fail("FAT sector " + num(s) + " is not in the file (" + num(sectors_) + " sectors)");
            for (std::size_t i = 0; i < sector_ / 4; ++i) fat_.push_back(getU32(p + 4 * i));
        }

        // Directory.
        std::vector<std::uint32_t> dirChain;
        // chain accepts an immediate end marker, but a directory without sectors has no root,
        // hence the test for empty.
        if (!chain(fat_, firstDir, sectors_, dirChain) || dirChain.empty())
            return fail("directory chain from sector " + num(firstDir) + " is broken");
        std::size_t perSector = sector_ / 128;
        for (std::uint32_t s : dirChain) {
            const std::uint8_t* p = sectorData(s);
            if (!p) return fail("directory sector " + num(s) + " runs past the end of the file");
            // The position in dir_ is the entry id used by the tree links; a 512-byte sector holds
            // four entries.
            for (std::size_t i = 0; i < perSector; ++i) dir_.push_back(p + 128 * i);
        }
        if (entryType(0) != 5) return fail("directory entry 0 is not the root entry");

        // Mini FAT and mini stream (the root entry's data).
        if (numMiniFat) {
            std::vector<std::uint32_t> mfChain;
            if (!chain(fat_, firstMiniFat, sectors_, mfChain) || mfChain.size() != numMiniFat)
                return fail("mini FAT chain from sector " + num(firstMiniFat) + " is broken or not " + num(numMiniFat) +
                            " sectors long");
            for (std::uint32_t s : mfChain) {
                const std::uint8_t* p = sectorData(s);
                if (!p) return fail("mini FAT sector " + num(s) + " runs past the end of the file");
                for (std::size_t i = 0; i < sector_ / 4; ++i) miniFat_.push_back(getU32(p + 4 * i));
            }
        }
        std::uint64_t rootSize = entrySize(0, major);
        std::vector<std::uint32_t> rootChain;
        if (rootSize) {
            if (!chain(fat_, entryStart(0), sectors_, rootChain) || rootChain.size() * sector_ < rootSize)
                return fail("mini stream chain is broken or shorter than its " + num(rootSize) + " bytes");
        }
        // Rounds down, so a trailing part shorter than 64 bytes cannot be used by a chain: 200
        // bytes give 3 mini sectors.
        miniSectors_ = static_cast<std::size_t>(rootSize / 64);

        // Walk the tree from the root: every link in range, no entry reached twice.
        std::vector<bool> seen(dir_.size(), false);
        struct Item {
            std::uint32_t id;
            int depth;
        };
        // An explicit stack keeps long sibling chains off the call stack. Entries are marked when
        // pushed, so none is pushed twice, the walk ends, and equal left and right links are
        // refused. Entries that no link reaches are not checked.
        std::vector<Item> work{{0, 0}};
        seen[0] = true;
        while (!work.empty()) {
            Item it = work.back();
            work.pop_back();
            int type = entryType(it.id);
            std::string entry = "directory entry " + num(it.id);
            if (type != 1 && type != 2 && type != 5) return fail(entry + ": type " + num(type));
            std::uint16_t nameLen = getU16(dir_[it.id] + 64);
            if (nameLen > 64 || nameLen % 2) return fail(entry + ": name length " + num(nameLen));
            if (type == 2 && !checkStream(it.id, major))
                return fail(entry + ": the chain of its " + num(entrySize(it.id, major)) + " bytes is broken");
            const std::uint8_t* e = dir_[it.id];
            std::uint32_t left = getU32(e + 0x44), right = getU32(e + 0x48), child = getU32(e + 0x4C);
            if (it.id == 0 && (left != kNoStream || right != kNoStream)) return fail("the root entry has siblings");
            for (std::uint32_t sib : {left, right}) {
                if (sib == kNoStream) continue;
                if (sib >= dir_.size() || seen[sib])
                    return fail(entry + ": sibling " + num(sib) + " out of range (" + num(dir_.size()) +
                                " entries) or reached twice");
                seen[sib] = true;
                // Siblings lie in the same storage and keep its depth; only a child link goes one
                // deeper.
                work.push_back({sib, it.depth});
            }
            if (child != kNoStream) {
                if (type == 2) return fail(entry + ": a stream with children");
                if (it.depth + 1 > kMaxStorageDepth)
                    return fail(entry + ": storages nested deeper than " + num(kMaxStorageDepth));
                if (child >= dir_.size() || seen[child])
                    return fail(entry + ": child " + num(child) + " out of range (" + num(dir_.size()) +
                                " entries) or reached twice");
                seen[child] = true;
                work.push_back({child, it.depth + 1});
            }
        }
        return true;
    }

private:
    bool fail(std::string text) {
        why = std::move(text);
        return false;
    }
    const std::uint8_t* at(std::size_t off) const { return f_.data() + off; }
    // Sector 0 follows the header, which fills one sector, hence the + 1. Gives null unless the
    // whole sector is present, so a short last sector cannot hold FAT or directory data, though it
    // still counts in sectors_.
    const std::uint8_t* sectorData(std::uint32_t s) const {
        std::size_t off = (static_cast<std::size_t>(s) + 1) * sector_;
        if (off + sector_ > f_.size()) return nullptr;
        return f_.data() + off;
    }
    int entryType(std::uint32_t id) const { return dir_[id][0x42]; }
    std::uint32_t entryStart(std::uint32_t id) const { return getU32(dir_[id] + 0x74); }
    std::uint64_t entrySize(std::uint32_t id, std::uint16_t major) const {
        std::uint64_t size = getU64(dir_[id] + 0x78);
        // Version 3 uses only the low 32 bits of the size; the upper half is ignored.
        return major == 3 ? (size & 0xFFFFFFFFu) : size;
    }

    // Follows a chain from `start`; every link in range, no cycle, ends with the end marker.
    static bool chain(const std::vector<std::uint32_t>& table, std::uint32_t start, std::size_t limit,
                      std::vector<std::uint32_t>& out) {
        out.clear();
        if (start == kEnd) return true;
        // Sized by the smaller of the two limits, so one test keeps s inside both the file and the
        // table. Marking visited sectors also bounds the loop by that size.
        std::vector<bool> seen(std::min(limit, table.size()), false);
        std::uint32_t s = start;
        while (s != kEnd) {
            if (s >= seen.size() || seen[s]) return false;
            seen[s] = true;
            out.push_back(s);
            s = table[s];
            if (s == kFree || s == kFatSector || s == kDifSector) return false;
        }
        return true;
    }

    // A stream below 4096 bytes lives in mini sectors, a larger one in full sectors. For 100 bytes
    // the chain needs 2 mini sectors (128 >= 100); 4096 bytes need 8 sectors of 512. A longer
    // chain than needed passes.
    bool checkStream(std::uint32_t id, std::uint16_t major) {
        std::uint64_t size = entrySize(id, major);
        if (size > f_.size()) return false;
        // The start sector of an empty stream is not looked at.
        if (size == 0) return true;
        std::vector<std::uint32_t> c;
        if (size < 4096) {
            if (!chain(miniFat_, entryStart(id), miniSectors_, c)) return false;
            return c.size() * 64 >= size;
        }
        if (!chain(fat_, entryStart(id), sectors_, c)) return false;
        return c.size() * sector_ >= size;
    }

    const Bytes& f_;
    std::size_t sector_ = 512;
    std::size_t sectors_ = 0;
    std::size_t miniSectors_ = 0;
    std::vector<std::uint32_t> fat_;
    std::vector<std::uint32_t> miniFat_;
    std::vector<const std::uint8_t*> dir_;
};

} // namespace

// Writes why on failure alone, and accepts null when the caller wants no reason.
bool checkCompoundFile(const Bytes& file, std::string* why) {
    Checker c(file);
    bool ok = c.run();
    if (!ok && why) *why = c.why;
    return ok;
}

} // namespace msgstore
