/*
 * Keeps a whole profile in one SQLite database: stores, folders, messages, properties, receive
 * folders and address-book users. Objects of all types share one number sequence in the objects
 * table, and their properties hang off that number. Apart from create and the constructor's
 * upgrade, methods open no transaction, so callers that make several changes must wrap them in a
 * Txn and commit. Data that cannot be decoded raises StoreError with MAPI_E_CORRUPT_STORE, while a
 * missing row mostly comes back as an empty optional.
 */
#include "msgstore/store/ProfileDb.h"

#include <sys/stat.h>

#include "msgstore/api/MapiCodes.h"
#include "msgstore/core/BagCodec.h"
#include "platform/text/Utf.h"

namespace msgstore {

using namespace mapi;

namespace {

// A null parent marks a top-level object, and name_key is filled for folders alone. The tables
// declare no foreign keys, so deleting an object has to clear its props and parts rows explicitly.
constexpr const char* kSchema = R"SQL(
CREATE TABLE meta(key TEXT PRIMARY KEY, value BLOB);
CREATE TABLE stores(id INTEGER PRIMARY KEY AUTOINCREMENT, uid BLOB NOT NULL UNIQUE, name TEXT NOT NULL,
                    obj INTEGER NOT NULL, is_default INTEGER NOT NULL DEFAULT 0);
CREATE TABLE objects(num INTEGER PRIMARY KEY AUTOINCREMENT, store INTEGER NOT NULL, type INTEGER NOT NULL,
                     parent INTEGER, folder_type INTEGER NOT NULL DEFAULT 0, special INTEGER NOT NULL DEFAULT 0,
                     status INTEGER NOT NULL DEFAULT 0, name_key TEXT, size INTEGER NOT NULL DEFAULT 0);
CREATE INDEX objects_parent ON objects(parent, type, name_key);
CREATE TABLE props(obj INTEGER NOT NULL, id INTEGER NOT NULL, tag INTEGER NOT NULL, value BLOB NOT NULL,
                   PRIMARY KEY(obj, id)) WITHOUT ROWID;
CREATE TABLE parts(num INTEGER PRIMARY KEY AUTOINCREMENT, msg INTEGER NOT NULL, kind INTEGER NOT NULL,
                   props BLOB NOT NULL);
CREATE INDEX parts_msg ON parts(msg, kind);
CREATE TABLE receive(store INTEGER NOT NULL, class TEXT NOT NULL, folder INTEGER NOT NULL,
                     PRIMARY KEY(store, class));
CREATE TABLE abusers(num INTEGER PRIMARY KEY AUTOINCREMENT, props BLOB NOT NULL);
)SQL";

// Named properties, one map per store; added to databases made before it existed.
constexpr const char* kNamesTable = R"SQL(
CREATE TABLE IF NOT EXISTS names(store INTEGER NOT NULL, id INTEGER NOT NULL, guid BLOB NOT NULL,
                                 kind INTEGER NOT NULL, lid INTEGER NOT NULL, name TEXT,
                                 PRIMARY KEY(store, id));
CREATE INDEX IF NOT EXISTS names_key ON names(store, guid, kind, lid, name);
)SQL";

// Written by create and compared for equality on open, so changing it makes existing databases
// unreadable unless an upgrade is added.
constexpr std::int64_t kSchemaVersion = 1;

// Folds case before encoding, so "Inbox" and "INBOX" share one key. Storing and looking up must
// both use it or names will not match.
std::string nameKey(std::u16string_view name) { return platform::toUtf8(platform::foldCase(name)); }

} // namespace

// Builds an empty profile database. Schema, version and address-book uid are committed together,
// so a half-built profile is not left behind as a usable one.
void ProfileDb::create(const std::string& path) {
    SqliteDb db(path, true);
    ::chmod(path.c_str(), 0600);
    Txn t(db, true);
    {
        // An existing meta table means the file already holds a profile, which must not be
        // overwritten. The inner block ends the probe statement before the tables are created.
        Stmt probe(db, "SELECT count(*) FROM sqlite_master WHERE name='meta'");
        if (probe.step() && probe.i64(0) > 0) throw StoreError{MAPI_E_COLLISION};
    }
    db.exec(kSchema);
    db.exec(kNamesTable);
    // The value column has BLOB affinity, so SQLite keeps this as an integer and the constructor
    // can read it back with i64.
    Stmt(db, "INSERT INTO meta(key, value) VALUES('schema', ?)").bind(1, kSchemaVersion).run();
    // Users' entry ids carry this uid, so it is generated once per profile and has to stay the
    // same afterwards.
    Stmt(db, "INSERT INTO meta(key, value) VALUES('abuid', ?)").bind(1, eid::toBytes(eid::newUid())).run();
    t.commit();
}

// Opens an existing profile, checks its schema version and adds the names table if it is absent.
ProfileDb::ProfileDb(const std::string& path) : db_(path, false) {
    {
        Stmt s(db_, "SELECT value FROM meta WHERE key='schema'");
        // A missing version row and a different version are both reported as a corrupt store.
        if (!s.step() || s.i64(0) != kSchemaVersion) throw StoreError{MAPI_E_CORRUPT_STORE};
    }
    bool hasNames = false;
    {
        Stmt probe(db_, "SELECT count(*) FROM sqlite_master WHERE name='names'");
        hasNames = probe.step() && probe.i64(0) > 0;
    }
    // The added table does not change the schema version. IF NOT EXISTS keeps the script harmless
    // if another connection creates the table between the probe and this transaction.
    if (!hasNames) {
        Txn t(db_, true);
        db_.exec(kNamesTable);
        t.commit();
    }
}

eid::Uid ProfileDb::addressBookUid() {
    Stmt s(db_, "SELECT value FROM meta WHERE key='abuid'");
    eid::Uid u{};
    if (!s.step() || !eid::toUid(s.blob(0), u)) throw StoreError{MAPI_E_CORRUPT_STORE};
    return u;
}

namespace {

// Reads columns by position, so the SELECT lists in stores, storeById and storeByUid must keep the
// order id, uid, name, obj, is_default.
StoreRow readStore(const Stmt& s) {
    StoreRow r;
    r.id = s.i64(0);
    if (!eid::toUid(s.blob(1), r.uid)) throw StoreError{MAPI_E_CORRUPT_STORE};
    r.name = platform::fromUtf8(s.text(2));
    r.obj = static_cast<std::uint64_t>(s.i64(3));
    r.isDefault = s.i64(4) != 0;
    return r;
}

} // namespace

std::vector<StoreRow> ProfileDb::stores() {
    std::vector<StoreRow> out;
    Stmt s(db_, "SELECT id, uid, name, obj, is_default FROM stores ORDER BY id");
    while (s.step()) out.push_back(readStore(s));
    return out;
}

std::optional<StoreRow> ProfileDb::storeById(std::int64_t id) {
    Stmt s(db_, "SELECT id, uid, name, obj, is_default FROM stores WHERE id=?");
    s.bind(1, id);
    if (!s.step()) return std::nullopt;
    return readStore(s);
}

std::optional<StoreRow> ProfileDb::storeByUid(const eid::Uid& uid) {
    Stmt s(db_, "SELECT id, uid, name, obj, is_default FROM stores WHERE uid=?");
    s.bind(1, eid::toBytes(uid));
    if (!s.step()) return std::nullopt;
    return readStore(s);
}

// Creates the store row, its object, its folder tree and its properties. These are many separate
// statements, so the caller must hold a write transaction, as admin::createStore does. Duplicate
// names are not checked here.
StoreRow ProfileDb::createStore(std::u16string_view name, bool bare) {
    StoreRow row;
    row.uid = eid::newUid();
    row.name = std::u16string(name);
    // Read before the insert: the first store in a profile becomes the default one.
    bool first = stores().empty();
    Stmt(db_, "INSERT INTO stores(uid, name, obj, is_default) VALUES(?, ?, 0, ?)")
        .bind(1, eid::toBytes(row.uid))
        .bind(2, platform::toUtf8(name))
        .bind(3, first ? 1 : 0)
        .run();
    row.id = db_.lastRowId();
    row.isDefault = first;
    // The store row and its object refer to each other. The row goes in first with obj 0 to obtain
    // its id, the object is created with that id, and the update then fills in obj.
    row.obj = insertObject(row.id, MAPI_STORE, 0, 0, true, u"");
    Stmt(db_, "UPDATE stores SET obj=? WHERE id=?").bind(1, static_cast<std::int64_t>(row.obj)).bind(2, row.id).run();

    auto idOf = [&](std::uint64_t num) { return eid::object(row.uid, num); };
    // Creates a folder marked special, which protects it from DeleteFolder, and stores its display
    // name and, if given, its container class.
    auto folder = [&](std::uint64_t parent, ULONG type, const std::u16string& fname, const char16_t* cls) {
        std::uint64_t num = insertObject(row.id, MAPI_FOLDER, parent, type, true, fname);
        std::vector<PropValue> props{PropValue::ofString(PR_DISPLAY_NAME_W, fname)};
        if (cls) props.push_back(PropValue::ofString(PR_CONTAINER_CLASS_W, cls));
        writeProps(num, props, {});
        return num;
    };
    // Parent 0 is stored as null, which is how rootFolder recognises this folder later.
    std::uint64_t root = folder(0, FOLDER_ROOT, u"", nullptr);
    std::uint64_t subtree = folder(root, FOLDER_GENERIC, u"Top of Personal Folders", nullptr);
    std::vector<PropValue> storeProps{PropValue::ofString(PR_DISPLAY_NAME_W, name),
                                      PropValue::ofBinary(PR_IPM_SUBTREE_ENTRYID, idOf(subtree))};
    // Each bit tells readers of the store which special folders are valid, so the mask has to grow
    // along with the folders created below.
    ULONG mask = FOLDER_IPM_SUBTREE_VALID;
    // A bare store stops at the root and the subtree: it has no Inbox and no receive folders, so
    // GetReceiveFolder finds nothing in it.
    if (!bare) {
        std::uint64_t finder = folder(root, FOLDER_GENERIC, u"Search Root", nullptr);
        std::uint64_t deleted = folder(subtree, FOLDER_GENERIC, u"Deleted Items", u"IPF.Note");
        std::uint64_t inbox = folder(subtree, FOLDER_GENERIC, u"Inbox", u"IPF.Note");
        std::uint64_t outbox = folder(subtree, FOLDER_GENERIC, u"Outbox", u"IPF.Note");
        std::uint64_t sent = folder(subtree, FOLDER_GENERIC, u"Sent Items", u"IPF.Note");
        std::uint64_t calendar = folder(subtree, FOLDER_GENERIC, u"Calendar", u"IPF.Appointment");
        std::uint64_t contacts = folder(subtree, FOLDER_GENERIC, u"Contacts", u"IPF.Contact");
        std::uint64_t drafts = folder(subtree, FOLDER_GENERIC, u"Drafts", u"IPF.Note");
        std::uint64_t journal = folder(subtree, FOLDER_GENERIC, u"Journal", u"IPF.Journal");
        std::uint64_t notes = folder(subtree, FOLDER_GENERIC, u"Notes", u"IPF.StickyNote");
        std::uint64_t tasks = folder(subtree, FOLDER_GENERIC, u"Tasks", u"IPF.Task");
        storeProps.push_back(PropValue::ofBinary(PR_IPM_OUTBOX_ENTRYID, idOf(outbox)));
        storeProps.push_back(PropValue::ofBinary(PR_IPM_WASTEBASKET_ENTRYID, idOf(deleted)));
        storeProps.push_back(PropValue::ofBinary(PR_IPM_SENTMAIL_ENTRYID, idOf(sent)));
        storeProps.push_back(PropValue::ofBinary(PR_FINDER_ENTRYID, idOf(finder)));
        // The Inbox gets a bit here but no entry id among the store properties; it is reached
        // through the receive folder entries instead.
        mask |= FOLDER_IPM_INBOX_VALID | FOLDER_IPM_OUTBOX_VALID | FOLDER_IPM_WASTEBASKET_VALID |
                FOLDER_IPM_SENTMAIL_VALID | FOLDER_FINDER_VALID;
        // The Inbox and the root point at the other special folders.
        std::vector<PropValue> pointers{PropValue::ofBinary(PR_IPM_APPOINTMENT_ENTRYID, idOf(calendar)),
                                        PropValue::ofBinary(PR_IPM_CONTACT_ENTRYID, idOf(contacts)),
                                        PropValue::ofBinary(PR_IPM_JOURNAL_ENTRYID, idOf(journal)),
                                        PropValue::ofBinary(PR_IPM_NOTE_ENTRYID, idOf(notes)),
                                        PropValue::ofBinary(PR_IPM_TASK_ENTRYID, idOf(tasks)),
                                        PropValue::ofBinary(PR_IPM_DRAFTS_ENTRYID, idOf(drafts))};
        writeProps(inbox, pointers, {});
        writeProps(root, pointers, {});
        // The empty class is the fallback. "IPM.Note" resolves through "IPM" to the Inbox, and so
        // does a class with no registered prefix, through "".
        for (const char16_t* cls : {u"", u"IPM", u"REPORT.IPM"}) setReceiveFolder(row.id, cls, inbox);
        setReceiveFolder(row.id, u"IPC", root);
    }
    storeProps.push_back(PropValue::ofLong(PR_VALID_FOLDER_MASK, static_cast<std::int32_t>(mask)));
    writeProps(row.obj, storeProps, {});
    return row;
}

// Returns the row of an object of any type, so callers check the type themselves.
std::optional<ObjectRow> ProfileDb::object(std::uint64_t num) {
    Stmt s(db_, "SELECT num, store, type, parent, folder_type, special, status, size FROM objects WHERE num=?");
    s.bind(1, static_cast<std::int64_t>(num));
    if (!s.step()) return std::nullopt;
    ObjectRow r;
    r.num = static_cast<std::uint64_t>(s.i64(0));
    r.store = s.i64(1);
    r.type = static_cast<ULONG>(s.i64(2));
    // A null parent becomes 0, which cannot be mistaken for a real object because numbering starts
    // at 1.
    r.parent = s.isNull(3) ? 0 : static_cast<std::uint64_t>(s.i64(3));
    r.folderType = static_cast<ULONG>(s.i64(4));
    r.special = s.i64(5) != 0;
    r.status = static_cast<ULONG>(s.i64(6));
    r.size = s.i64(7);
    return r;
}

// The type condition is needed because the store's own object has a null parent too. A store
// without a root folder is treated as corrupt.
std::uint64_t ProfileDb::rootFolder(std::int64_t store) {
    Stmt s(db_, "SELECT num FROM objects WHERE store=? AND type=? AND parent IS NULL ORDER BY num LIMIT 1");
    s.bind(1, store).bind(2, static_cast<std::int64_t>(MAPI_FOLDER));
    if (!s.step()) throw StoreError{MAPI_E_CORRUPT_STORE};
    return static_cast<std::uint64_t>(s.i64(0));
}

// Lists direct children of one type, not deeper descendants, in order of creation.
std::vector<std::uint64_t> ProfileDb::children(std::uint64_t parent, ULONG type) {
    std::vector<std::uint64_t> out;
    Stmt s(db_, "SELECT num FROM objects WHERE parent=? AND type=? ORDER BY num");
    s.bind(1, static_cast<std::int64_t>(parent)).bind(2, static_cast<std::int64_t>(type));
    while (s.step()) out.push_back(static_cast<std::uint64_t>(s.i64(0)));
    return out;
}

std::int64_t ProfileDb::countChildren(std::uint64_t parent, ULONG type) {
    Stmt s(db_, "SELECT count(*) FROM objects WHERE parent=? AND type=?");
    s.bind(1, static_cast<std::int64_t>(parent)).bind(2, static_cast<std::int64_t>(type));
    // A count query yields a row even when nothing matches, so the result of step needs no test.
    s.step();
    return s.i64(0);
}

// Compares folded keys, so the lookup ignores case. If several folders share a key, the lowest
// number wins.
std::optional<std::uint64_t> ProfileDb::folderByName(std::uint64_t parent, std::u16string_view name) {
    Stmt s(db_, "SELECT num FROM objects WHERE parent=? AND type=? AND name_key=? ORDER BY num LIMIT 1");
    s.bind(1, static_cast<std::int64_t>(parent)).bind(2, static_cast<std::int64_t>(MAPI_FOLDER)).bind(3, nameKey(name));
    if (!s.step()) return std::nullopt;
    return static_cast<std::uint64_t>(s.i64(0));
}

// Inserts a bare row and returns its number; properties, including the display name, are left to
// the caller.
std::uint64_t ProfileDb::insertObject(std::int64_t store, ULONG type, std::uint64_t parent, ULONG folderType,
                                      bool special, const std::u16string& name) {
    Stmt s(db_, "INSERT INTO objects(store, type, parent, folder_type, special, name_key) VALUES(?, ?, ?, ?, ?, ?)");
    s.bind(1, store).bind(2, static_cast<std::int64_t>(type));
    // Zero is stored as null, the reverse of the mapping in object().
    if (parent) s.bind(3, static_cast<std::int64_t>(parent));
    else s.bindNull(3);
    s.bind(4, static_cast<std::int64_t>(folderType)).bind(5, special ? 1 : 0);
    // Other types get a null key, so the name argument has no effect for them.
    if (type == MAPI_FOLDER) s.bind(6, nameKey(name));
    else s.bindNull(6);
    s.run();
    return static_cast<std::uint64_t>(db_.lastRowId());
}

// Changes the lookup key alone; the caller has to write PR_DISPLAY_NAME_W as well. A number with
// no row changes nothing and raises no error.
void ProfileDb::setFolderName(std::uint64_t num, std::u16string_view name) {
    Stmt(db_, "UPDATE objects SET name_key=? WHERE num=?").bind(1, nameKey(name)).bind(2, static_cast<std::int64_t>(num)).run();
}

void ProfileDb::setSize(std::uint64_t num, std::int64_t size) {
    Stmt(db_, "UPDATE objects SET size=? WHERE num=?").bind(1, size).bind(2, static_cast<std::int64_t>(num)).run();
}

void ProfileDb::setStatus(std::uint64_t num, ULONG status) {
    Stmt(db_, "UPDATE objects SET status=? WHERE num=?")
        .bind(1, static_cast<std::int64_t>(status))
        .bind(2, static_cast<std::int64_t>(num))
        .run();
}

// Removes the object with its properties and parts, but not its children, which would be left with
// a parent that no longer exists. Callers therefore check that a folder is empty first, and hold a
// transaction so that the three deletes take effect together.
void ProfileDb::deleteObject(std::uint64_t num) {
    auto n = static_cast<std::int64_t>(num);
    Stmt(db_, "DELETE FROM props WHERE obj=?").bind(1, n).run();
    Stmt(db_, "DELETE FROM parts WHERE msg=?").bind(1, n).run();
    Stmt(db_, "DELETE FROM objects WHERE num=?").bind(1, n).run();
}

// An unknown number gives an empty bag, not an error. The primary key (obj, id) ensures that no
// two rows compete for the same place in the bag.
PropBag ProfileDb::loadProps(std::uint64_t num) {
    PropBag bag;
    Stmt s(db_, "SELECT tag, value FROM props WHERE obj=?");
    s.bind(1, static_cast<std::int64_t>(num));
    while (s.step()) {
        PropValue v{static_cast<ULONG>(s.i64(0)), s.blob(1)};
        bag[v.id()] = std::move(v);
    }
    return bag;
}

// The stored tag is returned with the value, so the caller can see which type was saved under this
// id.
std::optional<PropValue> ProfileDb::loadProp(std::uint64_t num, ULONG id) {
    Stmt s(db_, "SELECT tag, value FROM props WHERE obj=? AND id=?");
    s.bind(1, static_cast<std::int64_t>(num)).bind(2, static_cast<std::int64_t>(id));
    if (!s.step()) return std::nullopt;
    return PropValue{static_cast<ULONG>(s.i64(0)), s.blob(1)};
}

// Rows are keyed by property id, not by the full tag, so saving a value with another type replaces
// the old one: 0x3004001F and 0x3004001E share id 0x3004. Removals run after the sets, so an id in
// both lists ends up removed.
void ProfileDb::writeProps(std::uint64_t num, const std::vector<PropValue>& set, const std::vector<ULONG>& removeIds) {
    auto n = static_cast<std::int64_t>(num);
    for (const PropValue& v : set)
        Stmt(db_, "INSERT OR REPLACE INTO props(obj, id, tag, value) VALUES(?, ?, ?, ?)")
            .bind(1, n)
            .bind(2, static_cast<std::int64_t>(v.id()))
            .bind(3, static_cast<std::int64_t>(v.tag))
            .bind(4, v.data)
            .run();
    for (ULONG id : removeIds)
        Stmt(db_, "DELETE FROM props WHERE obj=? AND id=?").bind(1, n).bind(2, static_cast<std::int64_t>(id)).run();
}

// Makes the stored properties equal to the bag; ids missing from it are lost. A transaction should
// surround the call, because the old rows are deleted before the new ones are written.
void ProfileDb::replaceProps(std::uint64_t num, const PropBag& bag) {
    Stmt(db_, "DELETE FROM props WHERE obj=?").bind(1, static_cast<std::int64_t>(num)).run();
    std::vector<PropValue> all;
    for (const auto& [id, v] : bag) all.push_back(v);
    writeProps(num, all, {});
}

// Returns the parts of one kind in the order they were saved. One undecodable part fails the whole
// load, so callers do not get a shortened list.
std::vector<PropBag> ProfileDb::loadParts(std::uint64_t msg, PartKind kind) {
    std::vector<PropBag> out;
    Stmt s(db_, "SELECT props FROM parts WHERE msg=? AND kind=? ORDER BY num");
    s.bind(1, static_cast<std::int64_t>(msg)).bind(2, static_cast<std::int64_t>(kind));
    while (s.step()) {
        PropBag bag;
        if (!decodeBag(s.blob(0), bag)) throw StoreError{MAPI_E_CORRUPT_STORE};
        out.push_back(std::move(bag));
    }
    return out;
}

// Replaces the parts of one kind and leaves the message's other kinds alone. New rows take rising
// numbers, so loadParts, which sorts by num, returns them in the order of the vector. An empty
// vector simply clears the kind.
void ProfileDb::replaceParts(std::uint64_t msg, PartKind kind, const std::vector<PropBag>& parts) {
    auto n = static_cast<std::int64_t>(msg);
    Stmt(db_, "DELETE FROM parts WHERE msg=? AND kind=?").bind(1, n).bind(2, static_cast<std::int64_t>(kind)).run();
    for (const PropBag& p : parts)
        Stmt(db_, "INSERT INTO parts(msg, kind, props) VALUES(?, ?, ?)")
            .bind(1, n)
            .bind(2, static_cast<std::int64_t>(kind))
            .bind(3, encodeBag(p))
            .run();
}

// One folder is kept per store and class, so registering a class again redirects it. The class is
// stored as given, without case folding; GetReceiveFolder ignores case when it matches.
void ProfileDb::setReceiveFolder(std::int64_t store, std::u16string_view messageClass, std::uint64_t folder) {
    Stmt(db_, "INSERT OR REPLACE INTO receive(store, class, folder) VALUES(?, ?, ?)")
        .bind(1, store)
        .bind(2, platform::toUtf8(messageClass))
        .bind(3, static_cast<std::int64_t>(folder))
        .run();
}

std::vector<std::pair<std::u16string, std::uint64_t>> ProfileDb::receiveFolders(std::int64_t store) {
    std::vector<std::pair<std::u16string, std::uint64_t>> out;
    Stmt s(db_, "SELECT class, folder FROM receive WHERE store=? ORDER BY class");
    s.bind(1, store);
    while (s.step()) out.emplace_back(platform::fromUtf8(s.text(0)), static_cast<std::uint64_t>(s.i64(1)));
    return out;
}

// The bag is stored as a single encoded value, and the row number becomes the object number in the
// user's entry id.
std::uint64_t ProfileDb::addUser(const PropBag& props) {
    Stmt(db_, "INSERT INTO abusers(props) VALUES(?)").bind(1, encodeBag(props)).run();
    return static_cast<std::uint64_t>(db_.lastRowId());
}

// An unknown number gives an empty optional, which openAddressEntry reports as not found, while a
// bag that cannot be decoded throws.
std::optional<PropBag> ProfileDb::user(std::uint64_t num) {
    Stmt s(db_, "SELECT props FROM abusers WHERE num=?");
    s.bind(1, static_cast<std::int64_t>(num));
    if (!s.step()) return std::nullopt;
    PropBag bag;
    if (!decodeBag(s.blob(0), bag)) throw StoreError{MAPI_E_CORRUPT_STORE};
    return bag;
}

} // namespace msgstore
