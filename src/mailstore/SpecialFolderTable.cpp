/*
 * Remembers the entry ids of a store's special folders and uses them to tell what kind a given
 * folder is. Loading asks the store for its Inbox, then for outbox, sent and deleted items, and
 * finally reads the ids of calendar, contacts, journal, notes and tasks from the Inbox itself.
 * Classification compares a folder's id with these through the session and falls back to the
 * folder's container class. The ids belong to one store, so they must be loaded again before
 * folders of another are classified.
 */
#include "mailstore/SpecialFolderTable.h"

#include <string_view>

#include "mailstore/MapiPtr.h"
#include "msgstore/api/MapiCodes.h"
#include "msgstore/api/MapiTags.h"

using namespace mapi;

namespace {

bool hasTag(const SPropValue& v, ULONG tag) { return v.ulPropTag == tag; }

// A property read counts when it succeeded or only some values are missing.
bool readOk(HRESULT hr) { return hr == S_OK || hr == MAPI_W_ERRORS_RETURNED; }

} // namespace

void CEntryId::assign(const std::uint8_t* bytes, ULONG count) {
    if (!bytes || count == 0) {
        m_bytes.clear();
        return;
    }
    m_bytes.assign(bytes, bytes + count);
}

// Asks the session instead of comparing bytes, because one object can have several different entry
// ids. An empty stored id matches nothing, so slots that were not loaded are harmless in a search.
bool CEntryId::isSame(IMAPISession* session, ULONG cb, const ENTRYID* entryId) const {
    if (m_bytes.empty() || !session || !entryId || cb == 0) return false;
    ULONG result = 0;
    HRESULT hr = session->CompareEntryIDs(static_cast<ULONG>(m_bytes.size()),
                                          reinterpret_cast<const ENTRYID*>(m_bytes.data()), cb, entryId, 0, &result);
    return hr == S_OK && result != 0;
}

void CSpecialFolderTable::clear() {
    m_loaded = 0;
    for (CEntryId& id : m_ids) id.clear();
}

// Fills the slots in steps, and a later step that fails leaves the earlier ids in place: even with
// E_FAIL for a missing Inbox, outbox, sent and deleted items may be set. A null store changes
// nothing.
HRESULT CSpecialFolderTable::loadFolderIds(IMsgStore* store) {
    if (!store) return E_FAIL;
    for (CEntryId& id : m_ids) id.clear();
    m_loaded = 1;

    // Length and id of the Inbox are kept past this step, as OpenEntry needs them again below.
    ULONG cb = 0;
    mevro::MapiBuffer<ENTRYID> inboxId;
    if (store->GetReceiveFolder(u"IPM.Note", MAPI_UNICODE, &cb, inboxId.put(), nullptr) == S_OK)
        m_ids[Inbox].assign(reinterpret_cast<const std::uint8_t*>(inboxId.get()), cb);

    SizedSPropTagArray<4> storeTags;
    storeTags.aulPropTag[0] = PR_VALID_FOLDER_MASK;
    storeTags.aulPropTag[1] = PR_IPM_OUTBOX_ENTRYID;
    storeTags.aulPropTag[2] = PR_IPM_SENTMAIL_ENTRYID;
    storeTags.aulPropTag[3] = PR_IPM_WASTEBASKET_ENTRYID;
    ULONG n = 0;
    mevro::MapiBuffer<SPropValue> values;
    if (readOk(store->GetProps(storeTags.get(), MAPI_UNICODE, &n, values.put())) && values && n == 4) {
        // Without a readable mask nothing counts as valid, and the three slots stay empty.
        ULONG mask = hasTag(values[0], PR_VALID_FOLDER_MASK) ? values[0].Value.ul : 0;
        auto load = [&](ULONG bit, int index, Slot slot) {
            const SPropValue& v = values[static_cast<std::size_t>(index)];
            // GetProps answers in the order of the tags asked for, so one index serves both
            // arrays. The store must flag the folder as valid and also deliver its id: a mask with
            // just the outbox bit fills Outbox and leaves the other two empty.
            if ((mask & bit) && hasTag(v, storeTags.aulPropTag[index])) m_ids[slot].assign(v.Value.bin.lpb, v.Value.bin.cb);
        };
        load(FOLDER_IPM_OUTBOX_VALID, 1, Outbox);
        load(FOLDER_IPM_SENTMAIL_VALID, 2, SentItems);
        load(FOLDER_IPM_WASTEBASKET_VALID, 3, DeletedItems);
    }
    if (m_ids[Inbox].empty()) return E_FAIL;

    ULONG type = 0;
    mevro::ComRef<IUnknown> inbox;
    if (FAILED(store->OpenEntry(cb, inboxId.get(), nullptr, 0, &type, inbox.put())) || type != MAPI_FOLDER) return 1;

    SizedSPropTagArray<5> inboxTags;
    inboxTags.aulPropTag[0] = PR_IPM_APPOINTMENT_ENTRYID;
    inboxTags.aulPropTag[1] = PR_IPM_CONTACT_ENTRYID;
    inboxTags.aulPropTag[2] = PR_IPM_JOURNAL_ENTRYID;
    inboxTags.aulPropTag[3] = PR_IPM_NOTE_ENTRYID;
    inboxTags.aulPropTag[4] = PR_IPM_TASK_ENTRYID;
    mevro::MapiBuffer<SPropValue> pointers;
    auto* folder = static_cast<IMAPIFolder*>(inbox.get());
    if (readOk(folder->GetProps(inboxTags.get(), MAPI_UNICODE, &n, pointers.put())) && pointers && n == 5) {
        // Must stay in the order of inboxTags, since values are matched to slots by position
        // alone.
        const Slot slots[5] = {Calendar, Contacts, Journal, Notes, Tasks};
        for (int i = 0; i < 5; ++i) {
            const SPropValue& v = pointers[static_cast<std::size_t>(i)];
            // A pointer the Inbox does not have comes back as an error value, and its slot stays
            // empty.
            if (PROP_TYPE(v.ulPropTag) != PT_ERROR) m_ids[slots[i]].assign(v.Value.bin.lpb, v.Value.bin.cb);
        }
    }
    return S_OK;
}

// Tries the stored ids first, so a special folder is recognised whatever its container class says.
// The folder argument may be null; then only the ids can decide.
MAIL_FOLDER_KIND CSpecialFolderTable::getFolderKind(IMAPISession* session, ULONG cb, const ENTRYID* entryId,
                                                    IMAPIFolder* folder) const {
    if (!session) return MAIL_KIND_NO_SESSION;
    // Indexed by Slot, so a change to that enum needs the same change here.
    const MAIL_FOLDER_KIND bySlot[SlotCount] = {MAIL_KIND_INBOX,    MAIL_KIND_OUTBOX,   MAIL_KIND_SENT_ITEMS,
                                                MAIL_KIND_DELETED_ITEMS, MAIL_KIND_CALENDAR, MAIL_KIND_CONTACTS,
                                                MAIL_KIND_JOURNAL,  MAIL_KIND_NOTES,    MAIL_KIND_TASKS};
    for (int i = 0; i < SlotCount; ++i)
        if (m_ids[i].isSame(session, cb, entryId)) return bySlot[i];
    if (!folder) return MAIL_KIND_OTHER;

    SizedSPropTagArray<1> tag;
    tag.aulPropTag[0] = PR_CONTAINER_CLASS_W;
    ULONG n = 0;
    mevro::MapiBuffer<SPropValue> value;
    if (folder->GetProps(tag.get(), MAPI_UNICODE, &n, value.put()) != S_OK || !value || n != 1 ||
        value[0].ulPropTag != PR_CONTAINER_CLASS_W || !value[0].Value.lpszW)
        return MAIL_KIND_OTHER;
    const std::u16string_view cls(value[0].Value.lpszW);
    // The first hit decides: "IPF.Note.InfoPathForm" is a form folder, "IPF.StickyNote" notes.
    const struct {
        std::u16string_view text;
        MAIL_FOLDER_KIND kind;
    } classes[] = {{u"Appointment", MAIL_KIND_CALENDAR}, {u"Contact", MAIL_KIND_CONTACTS},
                   {u"Journal", MAIL_KIND_JOURNAL},      {u"StickyNote", MAIL_KIND_NOTES},
                   {u"InfoPathForm", MAIL_KIND_INFOPATH_FORMS}, {u"Note", MAIL_KIND_MAIL_FOLDER},
                   {u"Task", MAIL_KIND_TASKS}};
    // A case-sensitive search anywhere in the class name. "IPF.Appointment" hits the first entry,
    // plain "IPF.Note" passes five entries before it matches "Note", and a class with none of
    // these words ends as MAIL_KIND_OTHER.
    for (const auto& c : classes)
        if (cls.find(c.text) != std::u16string_view::npos) return c.kind;
    return MAIL_KIND_OTHER;
}
