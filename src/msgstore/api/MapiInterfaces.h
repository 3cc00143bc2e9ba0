/*
 * Declares the abstract classes through which a client reaches mail data, with their identifiers.
 * A session leads to stores and the address book, a store to folders, a folder to messages, and a
 * message to attachments and recipients. Listings come back as tables, and most of these objects
 * share the property calls of IMAPIProp. The client calls through vtables while the service is
 * loaded at run time, so the order and signatures of the virtual methods are a binary contract:
 * both sides must be rebuilt together when one changes.
 */
#pragma once
// The object interfaces of the message-store service. Objects are reference counted: every
// pointer handed out carries one reference, which the receiver gives back with Release.
// Buffers handed out (property values, rows, tag arrays, entry ids) come from
// MAPIAllocateBuffer and are freed with MAPIFreeBuffer (row sets with FreeProws).
#include "msgstore/api/MapiDefs.h"

namespace mapi {

// Interface identifiers.
constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// The interface ids here share the same tail and differ in Data1, so a copied line with an
// unchanged first number would make two interfaces look the same.
constexpr IID IID_IMalloc = {0x00000002, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IStorage = {0x0000000B, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IStream = {0x0000000C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IMAPISession = {0x00020300, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IMAPITable = {0x00020301, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IMAPIProp = {0x00020303, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IMsgStore = {0x00020306, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IMessage = {0x00020307, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IAttachment = {0x00020308, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IAddrBook = {0x00020309, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IMailUser = {0x0002030A, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IMAPIContainer = {0x0002030B, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IMAPIFolder = {0x0002030C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// Property sets of named properties.
constexpr GUID PS_MAPI = {0x00020328, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// The set for properties named by a string; the same name under another set is a different
// property.
constexpr GUID PS_PUBLIC_STRINGS = {0x00020329, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID PSETID_Common = {0x00062008, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// Root class of a message file.
constexpr CLSID CLSID_MailMessage = {0x00020D0B, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// The root of every interface here. The inheritance is single all the way down, so a pointer
// obtained as IUnknown can be cast with static_cast to the interface that was asked for.
class IUnknown {
public:
    // On success *out carries a new reference of its own, so the pointer used for the call still
    // has to be released separately.
    virtual HRESULT QueryInterface(const IID& iid, void** out) = 0;
    virtual ULONG AddRef() = 0;
    // The returned count is of use for diagnostics only. After giving back its reference the
    // caller must not touch the pointer, as the object may be gone.
    virtual ULONG Release() = 0;

protected:
    // Protected, so a client can't delete through an interface pointer and has to use Release.
    // Being virtual it also takes up vtable space ahead of the methods of derived interfaces.
    virtual ~IUnknown() = default;
};

class IMalloc : public IUnknown {
public:
    virtual void* Alloc(std::size_t cb) = 0;
    // The block may move. Keep the old pointer until the result is known to be non-null, since a
    // failed call leaves the old block allocated.
    virtual void* Realloc(void* pv, std::size_t cb) = 0;
    virtual void Free(void* pv) = 0;
};

class IStream : public IUnknown {
public:
    // Look at *read and not just at the result: near the end of the stream fewer bytes than cb can
    // arrive with a success code.
    virtual HRESULT Read(void* pv, ULONG cb, ULONG* read) = 0;
    // move is signed and counts from origin, so a move of 0 from STREAM_SEEK_CUR reports the
    // current position.
    virtual HRESULT Seek(std::int64_t move, ULONG origin, std::uint64_t* newPosition) = 0;
};

// A structured storage (one message file). Changes reach the disk only with Commit.
class IStorage : public IUnknown {
public:
    virtual HRESULT Commit(ULONG flags) = 0;
    virtual HRESULT SetClass(const CLSID& clsid) = 0;
};

// A view with state: columns, sort order, restriction and a cursor. Set the first three before
// reading, because QueryRows works on whatever is in force at that moment.
class IMAPITable : public IUnknown {
public:
    // Also fixes the order of the properties in each row, so callers can index lpProps by position
    // in the tag array.
    virtual HRESULT SetColumns(const SPropTagArray* columns, ULONG flags) = 0;
    virtual HRESULT QueryColumns(ULONG flags, SPropTagArray** columns) = 0;
    virtual HRESULT GetRowCount(ULONG flags, ULONG* count) = 0;
    // A negative rowCount moves backwards, for instance -10 from BOOKMARK_END for the last ten
    // rows. The move stops at either end of the table, and *rowsSought tells how far it got.
    virtual HRESULT SeekRow(BOOKMARK origin, LONG rowCount, LONG* rowsSought) = 0;
    virtual HRESULT SortTable(const SSortOrderSet* sortCriteria, ULONG flags) = 0;
    virtual HRESULT Restrict(const SRestriction* restriction, ULONG flags) = 0;
    // Reads from the cursor and moves it past the rows returned unless TBL_NOADVANCE is set. It
    // may give fewer rows than asked for, so a loop should end on a row set with cRows of 0, which
    // must be freed too.
    virtual HRESULT QueryRows(LONG rowCount, ULONG flags, SRowSet** rows) = 0;
    virtual HRESULT WaitForCompletion(ULONG flags, ULONG timeoutMs, ULONG* tableStatus) = 0;
};

// The property calls shared by stores, folders, messages, attachments and address book objects.
class IMAPIProp : public IUnknown {
public:
    // Changes to a message or an attachment stay pending until this call. An attachment is saved
    // before its message, since the message's save is what makes it permanent. The KEEP_OPEN_
    // flags say how the object may be used afterwards.
    virtual HRESULT SaveChanges(ULONG flags) = 0;
    // Values come back in the order of the tags. A property that can't be given keeps its slot
    // with type PT_ERROR and the reason in Value.err, and the call returns MAPI_W_ERRORS_RETURNED,
    // so test each tag before using its value.
    virtual HRESULT GetProps(const SPropTagArray* tags, ULONG flags, ULONG* count, SPropValue** values) = 0;
    virtual HRESULT GetPropList(ULONG flags, SPropTagArray** tags) = 0;
    // Opens a property as an object, for values too large for GetProps or for an embedded message.
    // *out really points to the interface named by iid and is cast to it.
    virtual HRESULT OpenProperty(ULONG tag, const IID* iid, ULONG interfaceOptions, ULONG flags,
                                 IUnknown** out) = 0;
    // Can succeed although single properties failed; those are listed in *problems, which the
    // caller frees.
    virtual HRESULT SetProps(ULONG count, const SPropValue* values, SPropProblemArray** problems) = 0;
    virtual HRESULT DeleteProps(const SPropTagArray* tags, SPropProblemArray** problems) = 0;
    // Copies everything except the properties listed, so a null list excludes nothing. destination
    // is untyped and has to point to the interface that iface names, as the compiler can't check
    // it.
    virtual HRESULT CopyTo(ULONG ciidExclude, const IID* rgiidExclude, const SPropTagArray* excludeProps,
                           ULONG_PTR uiParam, void* progress, const IID* iface, void* destination,
                           ULONG flags, SPropProblemArray** problems) = 0;
    // Named properties: ids (PT_UNSPECIFIED tags; PT_ERROR for a name without one) for names,
    // with MAPI_CREATE giving new ids; and names for ids (null entries for unknown ids). An
    // empty tag array asks for every name the object knows. MAPI_W_ERRORS_RETURNED when some
    // could not be given.
    virtual HRESULT GetIDsFromNames(ULONG count, MAPINAMEID** names, ULONG flags, SPropTagArray** tags) = 0;
    // tags goes both ways: the caller passes a list in, or receives an allocated one when the
    // object chooses the names.
    virtual HRESULT GetNamesFromIDs(SPropTagArray** tags, const GUID* propSet, ULONG flags, ULONG* count,
                                    MAPINAMEID*** names) = 0;
};

class IMAPIContainer : public IMAPIProp {
public:
    virtual HRESULT GetContentsTable(ULONG flags, IMAPITable** table) = 0;
    virtual HRESULT GetHierarchyTable(ULONG flags, IMAPITable** table) = 0;
    // *objType says what was opened, as a MAPI_ object type, and decides which interface *out may
    // be cast to.
    virtual HRESULT OpenEntry(ULONG cbEntryId, const ENTRYID* entryId, const IID* iface, ULONG flags,
                              ULONG* objType, IUnknown** out) = 0;
};

class IMessage;

class IMAPIFolder : public IMAPIContainer {
public:
    // The new message is not in the folder for others to see until its SaveChanges.
    virtual HRESULT CreateMessage(const IID* iface, ULONG flags, IMessage** message) = 0;
    virtual HRESULT DeleteMessages(const ENTRYLIST* messages, ULONG_PTR uiParam, void* progress,
                                   ULONG flags) = 0;
    virtual HRESULT CreateFolder(ULONG folderType, const char16_t* name, const char16_t* comment,
                                 const IID* iface, ULONG flags, IMAPIFolder** folder) = 0;
    // Without DEL_MESSAGES or DEL_FOLDERS a folder that still has such contents is refused with
    // MAPI_E_HAS_MESSAGES or MAPI_E_HAS_FOLDERS.
    virtual HRESULT DeleteFolder(ULONG cbEntryId, const ENTRYID* entryId, ULONG_PTR uiParam, void* progress,
                                 ULONG flags) = 0;
    virtual HRESULT GetMessageStatus(ULONG cbEntryId, const ENTRYID* entryId, ULONG flags, ULONG* status) = 0;
};

class IAttach : public IMAPIProp {};

class IMessage : public IMAPIProp {
public:
    virtual HRESULT GetAttachmentTable(ULONG flags, IMAPITable** table) = 0;
    // attachNum is the attachment's number property, not its row in the table; the two drift apart
    // once an attachment is deleted.
    virtual HRESULT OpenAttach(ULONG attachNum, const IID* iface, ULONG flags, IAttach** attach) = 0;
    virtual HRESULT CreateAttach(const IID* iface, ULONG flags, ULONG* attachNum, IAttach** attach) = 0;
    virtual HRESULT GetRecipientTable(ULONG flags, IMAPITable** table) = 0;
    // mods has the layout of a row set, so rows read from the recipient table can be changed and
    // passed back. One of the MODRECIP_ flags says what to do with them.
    virtual HRESULT ModifyRecipients(ULONG flags, const ADRLIST* mods) = 0;
};

class IMsgStore : public IMAPIProp {
public:
    virtual HRESULT OpenEntry(ULONG cbEntryId, const ENTRYID* entryId, const IID* iface, ULONG flags,
                              ULONG* objType, IUnknown** out) = 0;
    // *explicitClass names the class whose setting was used, which may be a shorter prefix of
    // messageClass.
    virtual HRESULT GetReceiveFolder(const char16_t* messageClass, ULONG flags, ULONG* cbEntryId,
                                     ENTRYID** entryId, char16_t** explicitClass) = 0;
    virtual HRESULT GetReceiveFolderTable(ULONG flags, IMAPITable** table) = 0;
};

class IMailUser : public IMAPIProp {};

class IAddrBook : public IMAPIProp {
public:
    virtual HRESULT OpenEntry(ULONG cbEntryId, const ENTRYID* entryId, const IID* iface, ULONG flags,
                              ULONG* objType, IUnknown** out) = 0;
};

class IMAPISession : public IUnknown {
public:
    virtual HRESULT GetMsgStoresTable(ULONG flags, IMAPITable** table) = 0;
    virtual HRESULT OpenMsgStore(ULONG_PTR uiParam, ULONG cbEntryId, const ENTRYID* entryId, const IID* iface,
                                 ULONG flags, IMsgStore** store) = 0;
    virtual HRESULT OpenEntry(ULONG cbEntryId, const ENTRYID* entryId, const IID* iface, ULONG flags,
                              ULONG* objType, IUnknown** out) = 0;
    // Two ids of one object can differ in their bytes, so this replaces memcmp; *result is nonzero
    // when they mean the same object.
    virtual HRESULT CompareEntryIDs(ULONG cbEntryId1, const ENTRYID* entryId1, ULONG cbEntryId2,
                                    const ENTRYID* entryId2, ULONG flags, ULONG* result) = 0;
    virtual HRESULT OpenAddressBook(ULONG_PTR uiParam, const IID* iface, ULONG flags, IAddrBook** addrBook) = 0;
    virtual HRESULT GetStatusTable(ULONG flags, IMAPITable** table) = 0;
    // Ends the session but does not drop the caller's reference, so Release is still due.
    virtual HRESULT Logoff(ULONG_PTR uiParam, ULONG flags, ULONG reserved) = 0;
};

} // namespace mapi
