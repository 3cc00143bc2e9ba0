#pragma once
// The special folders of one message store (the one loaded last) and the folder kinds derived
// from them. Holds entry ids only, no objects. Internal to the library.
#include <cstdint>
#include <vector>

#include "mailstore/EmailItem.h"
#include "msgstore/api/MapiInterfaces.h"
#include "platform/error/HResult.h"

class CEntryId {
public:
    void assign(const std::uint8_t* bytes, mapi::ULONG count);
    void clear() { m_bytes.clear(); }
    bool empty() const { return m_bytes.empty(); }
    // Both ids present and the session says they name one object.
    bool isSame(mapi::IMAPISession* session, mapi::ULONG cb, const mapi::ENTRYID* entryId) const;

private:
    std::vector<std::uint8_t> m_bytes;
};

class CSpecialFolderTable {
public:
    enum Slot { Inbox, Outbox, SentItems, DeletedItems, Calendar, Contacts, Journal, Notes, Tasks, SlotCount };

    // Loads the ids of `store`: 0; 1 when the Inbox could not be opened (its five pointers then
    // stay empty); E_FAIL for no store or no Inbox.
    HRESULT loadFolderIds(mapi::IMsgStore* store);
    // The kind of a folder of the store loaded last.
    MAIL_FOLDER_KIND getFolderKind(mapi::IMAPISession* session, mapi::ULONG cb, const mapi::ENTRYID* entryId,
                                   mapi::IMAPIFolder* folder) const;
    void clear();

private:
    std::int32_t m_loaded = 0;
    CEntryId m_ids[SlotCount];
};
