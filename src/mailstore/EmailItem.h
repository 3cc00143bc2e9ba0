#pragma once
// One message store, mail folder or message as the mail-store library lists it. Records and
// their list nodes belong to the library: callers free them with CMAPI::destoryList,
// CMAPI::releaseItem or CMAPI::destoryStruct, which also release the objects they hold.
#include <cstdint>
#include <list>
#include <string>

#include "common/records/KvFileTime.h"

namespace mapi {
class IUnknown;
class IMAPIFolder;
} // namespace mapi

// The kind of a listed record: a message, a special folder, or what a folder's container class
// says it holds.
using MAIL_FOLDER_KIND = std::int32_t;
enum : MAIL_FOLDER_KIND {
    MAIL_KIND_MESSAGE = 0,
    MAIL_KIND_INBOX = 2,
    MAIL_KIND_OUTBOX = 3,
    MAIL_KIND_SENT_ITEMS = 4,
    MAIL_KIND_DELETED_ITEMS = 5,
    MAIL_KIND_MAIL_FOLDER = 6,     // "Note" folders; every message-store record too
    MAIL_KIND_OTHER = 7,           // any other folder, or one whose class cannot be read
    MAIL_KIND_CALENDAR = 8,
    MAIL_KIND_CONTACTS = 9,
    MAIL_KIND_JOURNAL = 10,
    MAIL_KIND_NOTES = 11,
    MAIL_KIND_TASKS = 12,
    MAIL_KIND_INFOPATH_FORMS = 13,
    MAIL_KIND_NO_SESSION = 14,     // no mail session: not determined
};

struct _DUVA_EMAIL_ITEM;
using EmailItemList = std::list<_DUVA_EMAIL_ITEM*>;

struct _DUVA_EMAIL_ITEM {
    std::int32_t hasSubFolders = 0;    // browse listings: a sub-folder that can be opened exists
    std::uint64_t size = 0;            // messages: PR_MESSAGE_SIZE
    KVFILETIME time = defaultFileTime();  // messages: the sent time
    std::u16string folderPath;         // store: its name; folder: its own path; message: its folder's path
    std::u16string name;               // store or folder display name, or the subject
    std::u16string entryId;            // upper-case hex; empty for a store
    std::u16string senderName;
    std::u16string senderAddress;      // an "EX" sender's SMTP address where the address book has one
    MAIL_FOLDER_KIND kind = MAIL_KIND_MESSAGE;
    mapi::IMAPIFolder* parentFolder = nullptr;  // one reference or null
    mapi::IUnknown* object = nullptr;           // the store, folder or message; one reference or null
    EmailItemList children;
};
