#pragma once
// The mail-store library: the logged-on user's message stores, their folders and messages,
// over the message-store service, loaded with dlopen. One mail session, one store cache and one
// special-folder table serve the whole process; every public operation runs under one
// process-wide lock, so the client's and the server's threads may call in at any time.
//
// Use: construct, initializeMail, list or change, uninitializeMail, delete. At program exit a
// temporary object calls cleanupMapiInstance, which ends the session. Nothing is thrown out.
//
// Folder paths: the store's display name, then one folder name per level below the store's IPM
// subtree, joined by backslashes; components compare without regard to case.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/Export.h"
#include "mailstore/EmailItem.h"
#include "msgstore/api/MapiInterfaces.h"
#include "platform/error/HResult.h"

class CSpecialFolderTable;

class DUVA_EXPORT IMapi {
public:
    IMapi() = default;
    IMapi(const IMapi&) = default;
    IMapi& operator=(const IMapi&) = default;
    virtual void cleanupMapiInstance() = 0;

protected:
    ~IMapi() = default;
};

class DUVA_EXPORT CMAPI : public IMapi {
public:
    CMAPI();
    CMAPI(const CMAPI& other);
    CMAPI& operator=(const CMAPI& other);

    // Ends the process's mail session: log off, release the stores; the next initializeMail
    // logs on again.
    void cleanupMapiInstance() override;
    virtual ~CMAPI();
    // Binds this object to the process's session (logging on at the first call). E_FAIL
    // without a session: no service, no default profile, logon refused.
    virtual HRESULT initializeMail();
    virtual HRESULT uninitializeMail();

    // Stops a running listing at its next element; the listing then answers 1223.
    void setCancel();
    void resetCancelFlag();

    // --- Listing -------------------------------------------------------------------------
    // Every store with its top-level folders (the folder browsers). Folders that cannot be
    // opened are left out with a warning.
    HRESULT getAllOfBoxes(EmailItemList& list, int keepInterfacesOpen);
    // One store (or, for an empty name, every store) with its top-level folders.
    HRESULT getMsgStoreFolderList(const std::u16string& storeName, EmailItemList& list, int keepInterfacesOpen);
    // The direct sub-folders of a folder; E_FAIL when the path does not resolve.
    HRESULT getSubFolderList(const std::u16string& path, EmailItemList& list);
    // The sync listing: the folder's messages, then its sub-folders with theirs below them.
    // Anything that cannot be read fails the whole listing; a cancel answers 1223.
    HRESULT getSubMailList(const std::u16string& path, EmailItemList& list);
    // 1 when the path resolves, else 0.
    int IsFolderExist(const std::u16string& path);

    // --- Changes and message files ---------------------------------------------------------
    // Creates (or opens, when it exists) the folder `name` below `parentPath` with the
    // container class of `kind`. `item` receives a new record at once, also on failure.
    HRESULT createSubFolder(const std::u16string& parentPath, const std::u16string& name, std::uint32_t kind,
                            _DUVA_EMAIL_ITEM*& item);
    // Deletes an empty folder, retrying while the service answers 0x80040119.
    HRESULT deleteSubFolder(const std::u16string& path);
    // Deletes one message for good; 0x80070002 when it is gone already.
    HRESULT deleteMessages(const std::u16string& folderPath, const std::u16string& entryId);
    // Writes the message into a message file (replacing it); E_INVALIDARG when the folder
    // holds no such message.
    HRESULT exportToMSG(const std::u16string& entryId, const std::u16string& filePath, const std::u16string& folderPath);
    // Creates a message in the folder from a message file; `newEntryId` receives its hex entry
    // id, freed with destoryKVString. 0x80070003 when the folder does not resolve.
    HRESULT ImportMSG(const std::u16string& folderPath, const std::u16string& filePath, char16_t*& newEntryId);

    // --- Freeing what the library handed out -----------------------------------------------
    void destoryList(EmailItemList& list);
    void releaseItem(_DUVA_EMAIL_ITEM*& item);
    void destoryStruct(_DUVA_EMAIL_ITEM* item);
    void destoryKVString(char16_t* text);

    // Tests shorten the pause between folder-delete retries (500 ms).
    static void setDeleteRetryPause(std::uint32_t milliseconds);

private:
    using Bytes = std::vector<std::uint8_t>;
    enum class Walk { Browse, Sync };

    // The session, when this object is bound to the process's current one.
    mapi::IMAPISession* session() const;
    HRESULT requireSession(const char16_t* method) const;
    // A public call that needs the session: the body runs guarded (MapiGuard.h) once the
    // session is there. `method` names the call in every failure line and is handed to the body.
    template <class F>
    HRESULT sessionCall(const char16_t* method, F&& body);

    // Store cache.
    HRESULT getAllOfMessageStore(int readOnce);
    bool isPstMDB(mapi::IMsgStore* store);
    HRESULT openMessageStore(const std::u16string& name, mapi::IMsgStore*& store);
    HRESULT getProfileName(std::u16string& name);

    // Tables.
    HRESULT QueryRow(mapi::IMAPITable* table, const mapi::SPropTagArray* columns, mapi::LONG rowCount,
                     mapi::SRowSet*& rows);
    void clearBuffer(mapi::SRowSet*& rows);
    HRESULT getHierarchy(mapi::IMAPIFolder* folder, mapi::IMAPITable*& table);
    bool getContents(mapi::IMAPIFolder* folder, mapi::IMAPITable*& table);
    bool sortContents(mapi::IMAPITable* table, mapi::ULONG order, mapi::ULONG key);
    bool sortMAPIContents(mapi::IMAPITable* table, int ascending, mapi::ULONG key);
    bool setRestriction(mapi::IMAPITable* table, const mapi::SRestriction* restriction);
    bool setUnreadOnly(mapi::IMAPITable* table, int unreadOnly);
    HRESULT getMailRow(mapi::IMAPITable* table, mapi::SRowSet*& rows, mapi::LONG n);
    HRESULT getNextMessage(mapi::IMAPITable* table, mapi::SRowSet*& rows, mapi::LONG n, mapi::IMessage*& message);
    // The next sub-folder of the hierarchy table: S_OK with `folder` and `name` set, S_FALSE
    // at the end. Rows that cannot be opened or have no name fail a sync walk and are skipped
    // with a warning by a browse walk.
    HRESULT getNextSubFolder(mapi::IMAPIFolder* parent, mapi::IMAPITable* table, mapi::IMAPIFolder*& folder,
                             std::u16string& name, Walk walk);
    // Whether the folder has a sub-folder that a browse walk would list.
    int hasSubFolder(mapi::IMAPIFolder* folder);
    bool open(const Bytes& entryId, mapi::IUnknown*& object, mapi::ULONG* type = nullptr);

    // Properties.
    HRESULT getProperty(mapi::IMAPIProp* object, mapi::ULONG tag, mapi::SPropValue*& value);
    bool getPropertyString(mapi::IMAPIProp* object, mapi::ULONG tag, std::u16string& text, int asStream);
    HRESULT getEntryId(mapi::IMAPIProp* object, Bytes& entryId);
    static const char16_t* getValidString(const mapi::SPropValue& value);
    static const char16_t* validateString(const char16_t* text);
    HRESULT getSentTime(mapi::IMessage* message, KVFILETIME& time);
    HRESULT getReceivedTime(mapi::IMessage* message, KVFILETIME& time);
    bool getExEmail(const mapi::SBinary& senderId, std::u16string& address);
    HRESULT getRootFolderName(mapi::IMsgStore* store, std::u16string& name);
    static void replaceSpecialChar(const std::u16string& text, std::u16string& result, std::u16string_view what,
                                   std::u16string_view with);

    // Entry ids as text.
    static bool HexFromBin(const std::uint8_t* bytes, std::size_t count, std::u16string& text);
    static std::u16string BinToHexString(const Bytes& bytes, int upper);
    static HRESULT HexStringToBin(std::u16string_view text, Bytes& bytes);
    static int charToNibble(char16_t c);

    // Paths.
    static void cutNextSubFolderFromFullPathString(std::u16string_view path, std::u16string& first,
                                                   std::u16string& rest);
    HRESULT compareMailPath(const std::u16string& path, const EmailItemList& items, mapi::IMAPIFolder*& folder,
                            mapi::IUnknown*& object, int firstChild);
    int getFolderPtr(const std::u16string& path, mapi::IMAPIFolder*& folder);
    int findFolderPtr(const std::u16string& path, mapi::IMAPIFolder* start, mapi::IMAPIFolder*& folder);
    HRESULT openSubtree(mapi::IMsgStore* store, mapi::IMAPIFolder*& folder);
    bool openSpecialSubFolder(mapi::IMAPIFolder* folder, const std::u16string& name, mapi::IMAPIFolder*& found);

    // Listings.
    // One store's top-level folders; failures are logged with `method`, the listing call's.
    HRESULT listStoreFolders(_DUVA_EMAIL_ITEM& storeRecord, int keepInterfacesOpen, const char16_t* method);
    HRESULT openSubFolder(const std::u16string& path, mapi::IMAPIFolder* folder, EmailItemList& list);
    HRESULT getEmailMessages(mapi::IMAPIFolder* folder, const std::u16string& path, EmailItemList& list);
    void dropNamedWithBackslash(const std::u16string& what, const std::u16string& path, const char16_t* method);

    // Changes and message files.
    HRESULT setFolderType(mapi::IMAPIFolder* folder, std::uint32_t kind);
    HRESULT compareMail(const std::u16string& entryId, const EmailItemList& list, mapi::IMessage*& message);
    HRESULT createNewMessage(const std::u16string& filePath, mapi::IMessage*& message, mapi::IStorage*& storage);
    HRESULT setMailMessage(const std::u16string& folderPath, const std::u16string& filePath, char16_t*& newEntryId);
    HRESULT loadFromMSG(const std::u16string& filePath, mapi::IMessage* message);
    HRESULT loadMSGToMessage(const std::u16string& filePath, mapi::IMessage*& message, mapi::IStorage*& storage);
    HRESULT createMSGFromFile(mapi::IMAPIFolder* folder, const std::u16string& filePath, mapi::IMessage*& message);

    mapi::IMAPISession* m_session = nullptr;   // not reference-counted by the object
    std::atomic<std::int32_t> m_cancel{0};     // 0 go on, 1 stop
    CSpecialFolderTable* m_folderTable = nullptr;
    std::uint64_t m_sessionNumber = 0;         // the session this object was bound to
};
