/*
 * Writes and reads item records and pair lists as a bare sequence of fields with no tags, so a
 * reader must take them in exactly the order and width in which the writer put them. A list is a
 * count followed by its pairs, and a pair is two numbers followed by two item records.
 */
#include "engine/restore/RestoreArchive.h"

#include "common/archive/ArchiveEncoding.h"

namespace {

// Goes through a plain string because archiveReadString fills a std::u16string, while some fields,
// such as fullPath, have a type of their own.
template <class Text>
void readText(CArchive& ar, Text& field) {
    std::u16string text;
    archiveReadString(ar, text);
    field = text;
}

} // namespace

CArchive& archiveWriteItem(CArchive& ar, const _DUVA_SYNC_ITEM& item) {
    // The cast keeps the bits: a kind of -1 would be stored as 0xFFFFFFFF and cast back to -1 by
    // the reader.
    ar << static_cast<std::uint32_t>(item.kind);
    archiveWriteString(ar, item.entryId);
    archiveWriteString(ar, item.fullPath.str());
    archiveWriteString(ar, item.name);
    archiveWriteString(ar, item.relativePath.str());
    archiveWriteString(ar, item.senderAddress);
    archiveWriteString(ar, item.senderName);
    archiveWriteInt64(ar, item.time.ticks());
    archiveWriteInt64(ar, item.size);
    return ar;
}

CArchive& archiveReadItem(CArchive& ar, _DUVA_SYNC_ITEM& item) {
    // Built aside and moved in at the end, so a stream that breaks off halfway leaves the caller's
    // item as it was.
    _DUVA_SYNC_ITEM read;
    std::uint32_t kind = 0;
    ar >> kind;
    read.kind = static_cast<std::int32_t>(kind);
    readText(ar, read.entryId);
    readText(ar, read.fullPath);
    readText(ar, read.name);
    readText(ar, read.relativePath);
    readText(ar, read.senderAddress);
    readText(ar, read.senderName);
    std::uint64_t ticks = 0;
    archiveReadInt64(ar, ticks);
    read.time = KVFILETIME::fromTicks(ticks);
    archiveReadInt64(ar, read.size);
    item = std::move(read);
    return ar;
}

CArchive& archiveWritePairList(CArchive& ar, const SyncPairList& pairs) {
    ar << static_cast<std::uint32_t>(pairs.size());
    for (const _DUVA_SYNC_PAIR& pair : pairs) {
        ar << static_cast<std::uint32_t>(pair.folder) << static_cast<std::uint32_t>(pair.action);
        archiveWriteItem(ar, pair.source);
        archiveWriteItem(ar, pair.target);
    }
    return ar;
}

CArchive& archiveReadPairList(CArchive& ar, SyncPairList& pairs) {
    pairs.clear();
    std::uint32_t count = 0;
    ar >> count;
    // The count is not trusted for an allocation: a damaged file ends at its last byte.
    for (std::uint32_t i = 0; i < count; ++i) {
        _DUVA_SYNC_PAIR pair;
        std::uint32_t folder = 0, action = 0;
        ar >> folder >> action;
        pair.folder = static_cast<std::int32_t>(folder);
        pair.action = static_cast<std::int32_t>(action);
        archiveReadItem(ar, pair.source);
        archiveReadItem(ar, pair.target);
        // Appended only when complete: if the third of five pairs breaks off, the exception leaves
        // the first two in the list.
        pairs.push_back(std::move(pair));
    }
    return ar;
}
