#pragma once
// The encodings of the wire's payloads. Numbers are little-endian and unaligned; a string is a
// 32-bit byte count and that many bytes of UTF-8 (no terminator), converted through the one
// text module, so names that are not valid UTF-8 travel unchanged; an item record is kind,
// time (low, high), attributes, size, then six strings (full path, relative path, name, sender
// address, sender name, entry id); a folder record is has-sub-folders, name, icon file, icon
// index, child count, folder kind; a backup reply is the saved copy's size and path.
//
// The writer grows its buffer as fields are added, for requests and replies alike. The readers
// take their fields through a CPayloadReader: a field that would run past the payload fails the
// read with E_FAIL.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/Guid.h"
#include "common/records/BackupInfo.h"
#include "common/records/FolderItem.h"
#include "common/records/SyncItem.h"
#include "platform/error/HResult.h"
#include "wire/PayloadReader.h"

class CDataPacker {
public:
    static constexpr std::size_t kInitialCapacity = 51200;

    CDataPacker();
    CDataPacker(const CDataPacker&) = delete;
    CDataPacker& operator=(const CDataPacker&) = delete;

    // Makes room for `bytes` more by doubling the capacity; E_POINTER (logged) when the buffer
    // cannot grow, or would outgrow the largest payload.
    HRESULT expandBuffer(std::size_t bytes);

    HRESULT packByte(std::uint8_t value);
    HRESULT packInt32(std::int32_t value);
    HRESULT packUInt32(std::uint32_t value);
    HRESULT packUInt64(std::uint64_t value);
    HRESULT packBytes(const void* bytes, std::size_t count);
    // The text's UTF-8 bytes up to the first zero byte; an empty text is the count 0.
    HRESULT packString(std::u16string_view text);
    HRESULT packGuid(const GUID& guid);
    // One record, without its children. With `from` given, a full path inside the folder
    // `from` goes with `to` in place of `from`.
    HRESULT packItem(const _DUVA_SYNC_ITEM& item, std::u16string_view from = {}, std::u16string_view to = {});
    // Each item, then its children, depth first (full paths as packItem gives them), in a
    // buffer made as large as they need at once.
    HRESULT packItemTree(const SyncItemList& items, std::u16string_view from = {}, std::u16string_view to = {});
    // The bytes packItemTree adds for the items.
    static std::size_t itemTreeBytes(const SyncItemList& items, std::u16string_view from = {},
                                     std::u16string_view to = {});
    HRESULT packFolderItem(const _DUVA_FOLDER_ITEM& folder, std::uint32_t childCount);
    // Each record, followed by its children (whose own child count is 0).
    HRESULT packFolderList(const FolderItemList& folders);
    HRESULT packBackupReply(const _DUVA_BACKUP_INFO& info);

    // Empties the buffer, keeping its room.
    void clear() { buffer_.clear(); }

    const std::uint8_t* data() const { return buffer_.data(); }
    std::uint32_t length() const { return static_cast<std::uint32_t>(buffer_.size()); }
    const std::vector<std::uint8_t>& bytes() const { return buffer_; }

    // The conversions: false when they yield nothing (an empty text or no bytes).
    static bool toUtf8String(std::u16string_view text, std::string& out);
    static bool toWideString(std::uint32_t count, const std::uint8_t* bytes, std::u16string& out);

    // A count of 0 leaves the text as it was.
    static HRESULT unpackString(CPayloadReader& in, std::u16string& text);
    static HRESULT unpackGuid(CPayloadReader& in, GUID& guid);
    // The ten fields into a new item without children.
    static HRESULT unpackItem(CPayloadReader& in, _DUVA_SYNC_ITEM& item);
    // One record's fields; its texts are kept in `texts` (reused from record to record).
    static HRESULT unpackRecord(CPayloadReader& in, std::u16string (&texts)[6], struct ItemRecord& record);
    // Records until the payload ends, rebuilt into a tree (CItemListBuilder, at `separator`),
    // whose items may hold about `budget` bytes. Any record that is cut, fails the check, finds
    // no parent or goes past the budget (0x80070008) fails the whole list with its code, and
    // the list is emptied: a short list would turn into deletions.
    static HRESULT unpackItemList(CPayloadReader& in, SyncItemList& items, char16_t separator,
                                  std::uint64_t budget = UINT64_MAX);
    // An icon name that is none of the folder icons reads as the plain folder icon.
    static HRESULT unpackFolderItem(CPayloadReader& in, _DUVA_FOLDER_ITEM& folder, std::uint32_t& childCount);
    // Records until the payload ends, each with its children, which may hold about `budget`
    // bytes (beyond it 0x80070008); the list is emptied on failure.
    static HRESULT unpackFolderList(CPayloadReader& in, FolderItemList& folders, std::uint64_t budget = UINT64_MAX);
    static HRESULT unpackBackupReply(CPayloadReader& in, _DUVA_BACKUP_INFO& info);

private:
    std::vector<std::uint8_t> buffer_;
};
