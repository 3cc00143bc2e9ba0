/*
 * Appends numbers, texts and whole records to one growing buffer, and reads the same layouts back
 * from a payload. Every writer ends in packBytes, where expandBuffer checks the size bound before
 * a byte is added. A write that fails partway leaves its earlier fields in the buffer, so the
 * caller must drop or clear what was packed. The readers are static, never touch the buffer and
 * advance the caller's CPayloadReader, so they must take fields in exactly the order the writers
 * put them. Item lists go through ItemListReader, which calls back into unpackRecord for each
 * record.
 */
#include "wire/DataPacker.h"

#include <algorithm>
#include <cstring>

#include "common/log/DebugLog.h"
#include "platform/path/Path.h"
#include "platform/text/Utf.h"
#include "wire/ItemListBuilder.h"
#include "wire/ItemListReader.h"
#include "wire/Package.h"

namespace {

// The smallest encoded folder record: six fields of four bytes each (two of them empty strings).
constexpr std::size_t kMinFolderRecord = 24;

} // namespace

CDataPacker::CDataPacker() {
    try {
        buffer_.reserve(kInitialCapacity);
    } catch (const std::bad_alloc&) {
        // The first field asks again and reports the failure.
    }
}

// The bound is tested by subtraction, which cannot wrap because appends come through here and keep
// the size within kMaxPackagePayload. From a full capacity of 51200, a request for 60000 more
// needs 111200, so the capacity doubles twice, to 204800.
HRESULT CDataPacker::expandBuffer(std::size_t bytes) {
    const std::size_t used = buffer_.size();
    if (bytes > kMaxPackagePayload - used) return LOG_FAILED(u" (CDataPacker::expandBuffer)", E_POINTER);
    if (used + bytes <= buffer_.capacity()) return S_OK;
    // The capacity is 0 if the constructor's reserve failed; doubling 0 would loop forever.
    std::size_t capacity = buffer_.capacity() ? buffer_.capacity() : kInitialCapacity;
    while (capacity < used + bytes) capacity *= 2;
    try {
        // Capping the doubled value still leaves enough room, since used + bytes has already
        // passed the bound.
        buffer_.reserve(std::min<std::size_t>(capacity, kMaxPackagePayload));
    } catch (const std::bad_alloc&) {
        return LOG_FAILED(u" (CDataPacker::expandBuffer)", E_POINTER);
    }
    return S_OK;
}

// The source must not lie inside buffer_, because making room may move the buffer and leave the
// pointer dangling. With the room reserved first, the insert does not allocate.
HRESULT CDataPacker::packBytes(const void* bytes, std::size_t count) {
    HRESULT hr = expandBuffer(count);
    if (FAILED(hr)) return hr;
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    buffer_.insert(buffer_.end(), p, p + count);
    return S_OK;
}

HRESULT CDataPacker::packByte(std::uint8_t value) { return packBytes(&value, 1); }

// Shifting makes the byte order independent of the host: 0x01020304 goes out as 04 03 02 01.
HRESULT CDataPacker::packUInt32(std::uint32_t value) {
    std::uint8_t b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return packBytes(b, sizeof b);
}

HRESULT CDataPacker::packInt32(std::int32_t value) { return packUInt32(static_cast<std::uint32_t>(value)); }

HRESULT CDataPacker::packUInt64(std::uint64_t value) {
    std::uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return packBytes(b, sizeof b);
}

// Leaves `out` untouched when it returns false. A text that begins with a zero counts as empty,
// and one with a zero after two letters gives two bytes.
bool CDataPacker::toUtf8String(std::u16string_view text, std::string& out) {
    std::string bytes = platform::toUtf8(text);
    if (auto nul = bytes.find('\0'); nul != std::string::npos) bytes.resize(nul);
    if (bytes.empty()) return false;
    out = std::move(bytes);
    return true;
}

// With a count of 0 neither `bytes` nor `out` is touched.
bool CDataPacker::toWideString(std::uint32_t count, const std::uint8_t* bytes, std::u16string& out) {
    if (count == 0) return false;
    out = platform::fromUtf8(std::string_view(reinterpret_cast<const char*>(bytes), count));
    return true;
}

HRESULT CDataPacker::packString(std::u16string_view text) {
    std::string bytes;
    if (!toUtf8String(text, bytes)) return packUInt32(0);
    // Checked first so that the size fits the 32-bit count written below.
    if (bytes.size() > kMaxPackagePayload) return LOG_FAILED(u" (CDataPacker::packString)", E_POINTER);
    // Room for the count and the text is claimed together, so a text that does not fit leaves no
    // lone count behind.
    HRESULT hr = expandBuffer(4 + bytes.size());
    if (SUCCEEDED(hr)) hr = packUInt32(static_cast<std::uint32_t>(bytes.size()));
    if (SUCCEEDED(hr)) hr = packBytes(bytes.data(), bytes.size());
    return hr;
}

// Writes 16 bytes: the first three fields little-endian, Data4 in its own order. unpackGuid relies
// on this layout.
HRESULT CDataPacker::packGuid(const GUID& guid) {
    HRESULT hr = packUInt32(guid.Data1);
    std::uint8_t b[4] = {static_cast<std::uint8_t>(guid.Data2), static_cast<std::uint8_t>(guid.Data2 >> 8),
                         static_cast<std::uint8_t>(guid.Data3), static_cast<std::uint8_t>(guid.Data3 >> 8)};
    if (SUCCEEDED(hr)) hr = packBytes(b, sizeof b);
    if (SUCCEEDED(hr)) hr = packBytes(guid.Data4, sizeof guid.Data4);
    return hr;
}

namespace {

// The full path as it goes on the wire: inside `from`, with `to` in its place.
std::u16string wireFullPath(const _DUVA_SYNC_ITEM& item, std::u16string_view from, std::u16string_view to) {
    std::u16string full = item.fullPath.str();
    // Just the leading from.size() units are replaced and the separator after them stays, so
    // `from` and `to` must agree on a trailing separator. With `C:\a` and `D:\b`, `C:\a\f` becomes
    // `D:\b\f`.
    if (!from.empty() && platform::path::isInside(full, from)) full.replace(0, from.size(), to);
    return full;
}

// The bytes of packString's form of the text: its count and its UTF-8 bytes up to the first
// zero.
std::size_t packedStringBytes(std::u16string_view text) {
    // Has to agree with packString, or the room reserved by packItemTree is wrong. With no zero
    // present, find gives npos and substr keeps the whole text; an empty text costs its 4 count
    // bytes.
    return 4 + platform::utf8Length(text.substr(0, text.find(u'\0')));
}

} // namespace

// The field order is the one unpackRecord reads. After the first failure the remaining fields are
// skipped and that code is returned.
HRESULT CDataPacker::packItem(const _DUVA_SYNC_ITEM& item, std::u16string_view from, std::u16string_view to) {
    HRESULT hr = packInt32(item.kind);
    if (SUCCEEDED(hr)) hr = packUInt32(item.time.dwLowDateTime);
    if (SUCCEEDED(hr)) hr = packUInt32(item.time.dwHighDateTime);
    if (SUCCEEDED(hr)) hr = packUInt32(item.attributes);
    if (SUCCEEDED(hr)) hr = packUInt64(item.size);
    // These copies are named because the list below holds only views, which need their texts alive
    // throughout the loop.
    const std::u16string full = wireFullPath(item, from, to), relative = item.relativePath.str();
    for (std::u16string_view text : {std::u16string_view(full), std::u16string_view(relative), item.name.view(),
                                     item.senderAddress.view(), item.senderName.view(), item.entryId.view()}) {
        if (SUCCEEDED(hr)) hr = packString(text);
    }
    return hr;
}

std::size_t CDataPacker::itemTreeBytes(const SyncItemList& items, std::u16string_view from, std::u16string_view to) {
    std::size_t bytes = 0;
    for (const _DUVA_SYNC_ITEM& item : items) {
        // The 24 is kind 4, time 8, attributes 4 and size 8. An item whose six texts are all empty
        // takes 24 + 6 * 4 = 48 bytes.
        bytes += 24 + packedStringBytes(wireFullPath(item, from, to)) + packedStringBytes(item.relativePath.str()) +
                 packedStringBytes(item.name.view()) + packedStringBytes(item.senderAddress.view()) +
                 packedStringBytes(item.senderName.view()) + packedStringBytes(item.entryId.view());
        bytes += itemTreeBytes(item.children, from, to);
    }
    return bytes;
}

HRESULT CDataPacker::packItemTree(const SyncItemList& items, std::u16string_view from, std::u16string_view to) {
    // A large listing's buffer is made once: growing it would hold it twice for a moment.
    if (buffer_.empty()) {
        // Measured just once per tree: by the time a nested call runs, packItem has put the parent
        // in the buffer, so it is no longer empty.
        const std::size_t bytes = itemTreeBytes(items, from, to);
        // A tree above the payload limit is not reserved for; expandBuffer refuses it during
        // packing.
        if (bytes > buffer_.capacity() && bytes <= kMaxPackagePayload) {
            try {
                buffer_.reserve(bytes);
            } catch (const std::bad_alloc&) {
                return LOG_FAILED(u" (CDataPacker::packItemTree)", E_POINTER);
            }
        }
    }
    for (const _DUVA_SYNC_ITEM& item : items) {
        // The parent must precede its children, since the list builder looks up a parent among the
        // folders already placed.
        HRESULT hr = packItem(item, from, to);
        if (SUCCEEDED(hr)) hr = packItemTree(item.children, from, to);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// `childCount` is written as given; it must equal the number of child records the caller packs
// next, because unpackFolderList reads that many as children.
HRESULT CDataPacker::packFolderItem(const _DUVA_FOLDER_ITEM& folder, std::uint32_t childCount) {
    HRESULT hr = packInt32(folder.hasSubFolders);
    if (SUCCEEDED(hr)) hr = packString(folder.name);
    if (SUCCEEDED(hr)) hr = packString(folder.icon.iconFile);
    if (SUCCEEDED(hr)) hr = packInt32(folder.icon.iconIndex);
    if (SUCCEEDED(hr)) hr = packUInt32(childCount);
    if (SUCCEEDED(hr)) hr = packInt32(folder.folderKind);
    return hr;
}

// Two levels are written: a folder and its direct children. A child's own children are not
// visited, hence its count of 0.
HRESULT CDataPacker::packFolderList(const FolderItemList& folders) {
    for (const _DUVA_FOLDER_ITEM& folder : folders) {
        HRESULT hr = packFolderItem(folder, static_cast<std::uint32_t>(folder.children.size()));
        for (auto child = folder.children.begin(); SUCCEEDED(hr) && child != folder.children.end(); ++child)
            hr = packFolderItem(*child, 0);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT CDataPacker::packBackupReply(const _DUVA_BACKUP_INFO& info) {
    HRESULT hr = packUInt64(info.size);
    if (SUCCEEDED(hr)) hr = packString(info.savedPath);
    return hr;
}

HRESULT CDataPacker::unpackString(CPayloadReader& in, std::u16string& text) {
    std::uint32_t count = 0;
    const std::uint8_t* bytes = nullptr;
    if (!in.readUInt32(count) || !in.readBytes(count, bytes)) return E_FAIL;
    // The false for a count of 0 is no error here: an empty text is valid.
    toWideString(count, bytes, text);
    return S_OK;
}

HRESULT CDataPacker::unpackGuid(CPayloadReader& in, GUID& guid) {
    const std::uint8_t* b = nullptr;
    // Taking all 16 bytes at once leaves `guid` unchanged when the payload is too short.
    if (!in.readBytes(16, b)) return E_FAIL;
    // Each byte is widened before the shift; as a promoted int, a high byte of 0x80 or more
    // shifted by 24 would not fit.
    guid.Data1 = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                 static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    guid.Data2 = static_cast<std::uint16_t>(b[4] | b[5] << 8);
    guid.Data3 = static_cast<std::uint16_t>(b[6] | b[7] << 8);
    std::memcpy(guid.Data4, b + 8, 8);
    return S_OK;
}

// The record's texts are views into `texts`, so they hold only until that array is next changed or
// destroyed. On failure the record may be partly filled.
HRESULT CDataPacker::unpackRecord(CPayloadReader& in, std::u16string (&texts)[6], ItemRecord& record) {
    if (!in.readInt32(record.kind) || !in.readUInt32(record.time.dwLowDateTime) ||
        !in.readUInt32(record.time.dwHighDateTime) || !in.readUInt32(record.attributes) || !in.readUInt64(record.size))
        return E_FAIL;
    for (std::u16string& text : texts) {
        // unpackString leaves its target alone for a count of 0, so without this an empty sender
        // would inherit the previous record's.
        text.clear();
        HRESULT hr = CDataPacker::unpackString(in, text);
        if (FAILED(hr)) return hr;
    }
    record.fullPath = texts[0];
    record.relativePath = texts[1];
    record.name = texts[2];
    record.senderAddress = texts[3];
    record.senderName = texts[4];
    record.entryId = texts[5];
    return S_OK;
}

HRESULT CDataPacker::unpackItem(CPayloadReader& in, _DUVA_SYNC_ITEM& item) {
    std::u16string texts[6];
    ItemRecord record;
    HRESULT hr = unpackRecord(in, texts, record);
    if (FAILED(hr)) return hr;
    // Filled apart and moved in at the end, so `item` keeps its old value on failure and loses any
    // former children on success.
    _DUVA_SYNC_ITEM read;
    read.kind = record.kind;
    read.time = record.time;
    read.attributes = record.attributes;
    read.size = record.size;
    read.fullPath = record.fullPath;
    read.relativePath = record.relativePath;
    read.name = record.name;
    read.senderAddress = record.senderAddress;
    read.senderName = record.senderName;
    read.entryId = record.entryId;
    item = std::move(read);
    return S_OK;
}

HRESULT CDataPacker::unpackItemList(CPayloadReader& in, SyncItemList& items, char16_t separator, std::uint64_t budget) {
    ItemListReader reader(items, separator, budget);
    std::size_t used = 0;
    const std::uint8_t* rest = nullptr;
    // Taken before readBytes, which moves the reader past these bytes.
    const std::size_t size = in.remaining();
    HRESULT hr = in.readBytes(size, rest) ? reader.feed(rest, size, used) : E_FAIL;
    // What is left is a record cut short.
    if (SUCCEEDED(hr) && used != size) hr = E_FAIL;
    // This also drops entries the list held before the call.
    if (FAILED(hr)) items.clear();
    return hr;
}

HRESULT CDataPacker::unpackFolderItem(CPayloadReader& in, _DUVA_FOLDER_ITEM& folder, std::uint32_t& childCount) {
    // `folder` and `childCount` are assigned only after the whole record was read.
    _DUVA_FOLDER_ITEM read;
    if (!in.readInt32(read.hasSubFolders)) return E_FAIL;
    HRESULT hr = unpackString(in, read.name);
    if (SUCCEEDED(hr)) hr = unpackString(in, read.icon.iconFile);
    if (FAILED(hr)) return hr;
    std::uint32_t count = 0;
    if (!in.readInt32(read.icon.iconIndex) || !in.readUInt32(count) || !in.readInt32(read.folderKind)) return E_FAIL;
    // The index is reset along with the name, since it was meant for the icon file being replaced.
    if (!folder_icon::isKnownName(read.icon.iconFile)) read.icon = _FOLDER_ICON{folder_icon::kFolder, 0};
    folder = std::move(read);
    childCount = count;
    return S_OK;
}

HRESULT CDataPacker::unpackFolderList(CPayloadReader& in, FolderItemList& folders, std::uint64_t budget) {
    std::uint64_t held = 0;
    // A record once read costs itself in its list node and its two texts.
    const auto keep = [&](const _DUVA_FOLDER_ITEM& f) {
        // Texts count twice their length because UTF-16 units are two bytes: a name of 10 and an
        // icon file of 6 add 32 to the fixed part.
        const std::uint64_t bytes = sizeof(_DUVA_FOLDER_ITEM) + 96 + 2 * (f.name.size() + f.icon.iconFile.size());
        // `held` never passes `budget`, so the subtraction cannot wrap.
        if (bytes > budget - held) return hresultFromWin32(win32::ERROR_NOT_ENOUGH_MEMORY);
        held += bytes;
        return S_OK;
    };
    HRESULT hr = S_OK;
    try {
        // The end is accepted only between top-level records; a payload that stops inside a record
        // or before its last child fails.
        while (SUCCEEDED(hr) && !in.atEnd()) {
            _DUVA_FOLDER_ITEM folder;
            std::uint32_t children = 0;
            hr = unpackFolderItem(in, folder, children);
            if (SUCCEEDED(hr)) hr = keep(folder);
            // A count the rest of the payload cannot hold is refused before any child is read.
            if (SUCCEEDED(hr) && children > in.remaining() / kMinFolderRecord) hr = E_FAIL;
            // With 100 bytes left, at most 100 / 24 = 4 children get this far.
            for (std::uint32_t i = 0; SUCCEEDED(hr) && i < children; ++i) {
                _DUVA_FOLDER_ITEM child;
                // A child's count is read to keep the position right, but no records are taken for
                // it.
                std::uint32_t ignored = 0;
                hr = unpackFolderItem(in, child, ignored);
                if (SUCCEEDED(hr)) hr = keep(child);
                if (SUCCEEDED(hr)) folder.children.push_back(std::move(child));
            }
            // Added only once all its children are in, so no folder is listed with some of them
            // missing.
            if (SUCCEEDED(hr)) folders.push_back(std::move(folder));
        }
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    if (FAILED(hr)) folders.clear();
    return hr;
}

HRESULT CDataPacker::unpackBackupReply(CPayloadReader& in, _DUVA_BACKUP_INFO& info) {
    std::uint64_t size = 0;
    if (!in.readUInt64(size)) return E_FAIL;
    std::u16string path;
    HRESULT hr = unpackString(in, path);
    if (FAILED(hr)) return hr;
    // `info` changes only after both fields were read; an empty path leaves savedPath as it was.
    info.size = size;
    if (!path.empty()) info.savedPath = std::move(path);
    return S_OK;
}
