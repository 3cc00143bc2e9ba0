#pragma once
// What the conflict questions show of one item: its name, location, size and date as value
// texts (each after ": "), and where its icon comes from.
#include <cstdint>
#include <string>

#include "dataio/icons/FolderIconContext.h"
#include "platform/error/HResult.h"

struct ConflictItemFacts {
    std::u16string name;      // ": " + the last component
    std::u16string location;  // ": " + the path without it
    std::u16string size;      // ": " + "%ld KB" of bytes / 1000
    std::u16string date;      // ": " + the time as the user's locale writes it
};

// Fills the facts in that order. A path without a separator has no location: the result is
// ERROR_INVALID_NAME as a result code and the location, size and date stay empty.
HRESULT describeConflictItem(const std::u16string& path, std::uint64_t size, std::int64_t time, char16_t separator,
                             ConflictItemFacts& facts);

// The separator of a task's item paths: '/' for files, '\' for mail.
char16_t itemSeparator(std::int32_t dataType);

// A path in the remote form or on a network file system.
bool isNetworkPath(const dataio::icons::FolderIconContext& context, const std::u16string& path);

// Where a question's item icon comes from.
enum class ConflictIcon {
    None,         // nothing shown
    Network,      // the network icon ("network-workgroup")
    Path,         // the icon of the item's path
    MailPicture,  // the mail picture (a mail question)
};
