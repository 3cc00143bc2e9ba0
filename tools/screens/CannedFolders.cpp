/*
 * Answers folder queries with fixed data: one class stands for mail stores, the other for a user's
 * file folders. Both build items through the local helper folder(), hang ready-made children under
 * each root, and append the roots to the caller's list. Nothing is kept between calls, and no disk
 * or mail store is read.
 */
#include "CannedFolders.h"

#include "platform/path/Path.h"

namespace screens {

namespace {

// The flag is set apart from the children: Inbox gets hasSubFolders 1 while its own children list
// stays empty.
_DUVA_FOLDER_ITEM folder(const char16_t* name, std::int32_t kind, bool hasSub) {
    _DUVA_FOLDER_ITEM f;
    f.name = name;
    f.folderKind = kind;
    f.hasSubFolders = hasSub ? 1 : 0;
    return f;
}

} // namespace

HRESULT CannedMailFolders::listRoots(FolderItemList& roots) {
    _DUVA_FOLDER_ITEM mailbox = folder(u"Mailbox - Ann Example", 6, true);
    struct Entry {
        const char16_t* name;
        std::int32_t kind;
        bool sub;
    };
    for (const Entry& e : {Entry{u"Calendar", 8, false}, Entry{u"Contacts", 9, false}, Entry{u"Deleted Items", 5, false},
                           Entry{u"Inbox", 2, true}, Entry{u"Outbox", 3, false}, Entry{u"Sent Items", 4, false}})
        mailbox.children.push_back(folder(e.name, e.kind, e.sub));
    roots.push_back(std::move(mailbox));
    _DUVA_FOLDER_ITEM archive = folder(u"Archive 2023", 6, true);
    archive.children.push_back(folder(u"Projects", 7, false));
    roots.push_back(std::move(archive));
    return S_OK;
}

// The path is ignored, so any parent gets the same three names, appended behind what the list
// already holds.
HRESULT CannedMailFolders::listSubFolders(const std::u16string&, FolderItemList& folders) {
    for (const char16_t* name : {u"Customers", u"Newsletters", u"Travel"}) folders.push_back(folder(name, 7, false));
    return S_OK;
}

std::u16string CannedMailFolders::join(const std::u16string& parent, const std::u16string& name) const {
    // The backslash is added every time: "Archive 2023" and "Projects" give "Archive
    // 2023\Projects".
    return parent + u'\\' + name;
}

HRESULT CannedFileFolders::listRoots(FolderItemList& roots) {
    _DUVA_FOLDER_ITEM home = folder(u"/home/ann", 14, true);
    // The first element names the pair type because the bare braces after it have no type to
    // deduce.
    for (const auto& [name, sub] : {std::pair<const char16_t*, bool>{u"Desktop", false}, {u"Documents", true},
                                    {u"Music", false}, {u"Pictures", true}})
        home.children.push_back(folder(name, 14, sub));
    roots.push_back(std::move(home));
    _DUVA_FOLDER_ITEM root = folder(u"/", 14, true);
    for (const char16_t* name : {u"home", u"media", u"mnt", u"srv"}) root.children.push_back(folder(name, 14, true));
    roots.push_back(std::move(root));
    return S_OK;
}

HRESULT CannedFileFolders::listSubFolders(const std::u16string&, FolderItemList& folders) {
    for (const char16_t* name : {u"Invoices", u"Letters", u"Reports 2024"}) folders.push_back(folder(name, 14, false));
    return S_OK;
}

std::u16string CannedFileFolders::join(const std::u16string& parent, const std::u16string& name) const {
    return platform::path::join(parent, name);
}

} // namespace screens
