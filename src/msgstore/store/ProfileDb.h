#pragma once
// The database of one mail profile: its message stores, their folders and messages with their
// properties, the receive folders and the address book. Callers hold `mutex` and run each
// change inside one Txn. Methods throw StoreError.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "msgstore/core/EntryId.h"
#include "msgstore/store/Sqlite.h"

namespace msgstore {

struct StoreRow {
    std::int64_t id = 0;
    eid::Uid uid{};
    std::u16string name;
    std::uint64_t obj = 0;  // the store's own object (its properties)
    bool isDefault = false;
};

struct ObjectRow {
    std::uint64_t num = 0;
    std::int64_t store = 0;
    mapi::ULONG type = 0;  // MAPI_STORE, MAPI_FOLDER or MAPI_MESSAGE
    std::uint64_t parent = 0;
    mapi::ULONG folderType = 0;
    bool special = false;
    mapi::ULONG status = 0;
    std::int64_t size = 0;
};

enum class PartKind : int { Recipient = 1, Attachment = 2 };

class ProfileDb {
public:
    // Opens an existing profile database (MAPI_E_NOT_FOUND when it is missing).
    explicit ProfileDb(const std::string& path);
    // Creates a new, empty profile database.
    static void create(const std::string& path);

    SqliteDb& db() { return db_; }
    std::recursive_mutex mutex;

    eid::Uid addressBookUid();

    std::vector<StoreRow> stores();
    std::optional<StoreRow> storeById(std::int64_t id);
    std::optional<StoreRow> storeByUid(const eid::Uid& uid);
    // A new store with its special folders (`bare`: the root and the IPM subtree only, no
    // receive folder). The first store of a profile becomes its default store.
    StoreRow createStore(std::u16string_view name, bool bare);

    std::optional<ObjectRow> object(std::uint64_t num);
    std::uint64_t rootFolder(std::int64_t store);
    std::vector<std::uint64_t> children(std::uint64_t parent, mapi::ULONG type);
    std::int64_t countChildren(std::uint64_t parent, mapi::ULONG type);
    std::optional<std::uint64_t> folderByName(std::uint64_t parent, std::u16string_view name);
    std::uint64_t insertObject(std::int64_t store, mapi::ULONG type, std::uint64_t parent, mapi::ULONG folderType,
                               bool special, const std::u16string& name);
    void setFolderName(std::uint64_t num, std::u16string_view name);
    void setSize(std::uint64_t num, std::int64_t size);
    void setStatus(std::uint64_t num, mapi::ULONG status);
    void deleteObject(std::uint64_t num);

    PropBag loadProps(std::uint64_t num);
    std::optional<PropValue> loadProp(std::uint64_t num, mapi::ULONG id);
    void writeProps(std::uint64_t num, const std::vector<PropValue>& set, const std::vector<mapi::ULONG>& removeIds);
    void replaceProps(std::uint64_t num, const PropBag& bag);

    std::vector<PropBag> loadParts(std::uint64_t msg, PartKind kind);
    void replaceParts(std::uint64_t msg, PartKind kind, const std::vector<PropBag>& parts);

    void setReceiveFolder(std::int64_t store, std::u16string_view messageClass, std::uint64_t folder);
    // (class, folder) pairs of a store.
    std::vector<std::pair<std::u16string, std::uint64_t>> receiveFolders(std::int64_t store);

    std::uint64_t addUser(const PropBag& props);
    std::optional<PropBag> user(std::uint64_t num);

private:
    SqliteDb db_;
};

} // namespace msgstore
