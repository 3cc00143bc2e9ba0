#pragma once
// Rebuilds an item tree from records that arrive depth first, each folder before its children:
// every item goes under the folder whose relative path is its own up to the last separator
// ('/' for files, '\' for mail), found through an index of the folders placed so far.
//
// The records come from a peer, so each one is checked first: its relative path must stay
// inside whatever it is joined to, and its name must be the last component of that path.
//
// The items are as compact as a local listing's: the items of one folder share that folder's
// part of their relative path and, where the peer wrote it the same way for all of them, of
// their full path; each name is held once, by the name and both paths. What the items hold is
// counted as they are made, so that a list that would hold more than its budget is refused
// before it does.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/records/SharedText.h"
#include "common/records/SyncItem.h"
#include "platform/error/HResult.h"

// One record as read from the wire; the texts belong to the reader.
struct ItemRecord {
    std::int32_t kind = 0;
    KVFILETIME time;
    std::uint32_t attributes = 0;
    std::uint64_t size = 0;
    std::u16string_view fullPath, relativePath, name, senderAddress, senderName, entryId;
};

class CItemListBuilder {
public:
    CItemListBuilder(SyncItemList& list, char16_t separator, std::uint64_t budget = UINT64_MAX)
        : list_(list), separator_(separator), budget_(budget) {}
    CItemListBuilder(const CItemListBuilder&) = delete;
    CItemListBuilder& operator=(const CItemListBuilder&) = delete;

    // 0; E_INVALIDARG for a record that fails the check; E_PARENT_NOT_FOUND when no folder with
    // its parent path came before it; 0x80070008 when its item would take the list past its
    // budget. The item is made only on success.
    HRESULT insert(const ItemRecord& record);

    // The check alone.
    static bool isAcceptable(const ItemRecord& record, char16_t separator);

    // About how many bytes of memory the items made so far hold.
    std::uint64_t held() const { return held_; }

private:
    // A folder placed so far: its item, and the parts its children's paths share, the
    // relative one made with the folder, the full one taken from its first child's path.
    struct Folder {
        SyncItemList* children = nullptr;
        SharedText relativePart;
        SharedText fullPart;
        bool fullPartTaken = false;
    };

    // Whether a child's full path is its folder's part and its name; the part is taken from
    // the first child (false when that is past the budget).
    bool sharesFullPart(Folder& parent, std::u16string_view full, std::u16string_view name);
    // Whether `bytes` more stay within the budget; counted when they do.
    bool take(std::uint64_t bytes);

    SyncItemList& list_;
    char16_t separator_;
    std::uint64_t budget_;
    std::uint64_t held_ = 0;
    Folder top_{&list_, {}, {}, false};
    // By relative path, viewing the folder's own relative part without its separator.
    std::unordered_map<std::u16string_view, Folder> folders_;
    TextArena names_;
};
