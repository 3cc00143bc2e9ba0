#pragma once
// Setting up profiles, stores and address-book users (for the command-line tool and tests;
// the mail library never calls these).
#include "msgstore/core/PropValue.h"
#include "platform/error/HResult.h"

namespace msgstore::admin {

// A new profile with an empty database; the first profile (or `makeDefault`) becomes the default.
HRESULT createProfile(std::u16string_view name, bool makeDefault);
HRESULT setDefaultProfile(std::u16string_view name);
// A new message store in a profile; `storeEntryId` receives its entry id.
HRESULT createStore(std::u16string_view profile, std::u16string_view storeName, bool bare, Bytes* storeEntryId);
// A new address-book user (type "EX" with an X.500 address and an SMTP address).
HRESULT addUser(std::u16string_view profile, std::u16string_view displayName, std::u16string_view addrType,
                std::u16string_view emailAddress, std::u16string_view smtpAddress, Bytes* entryId);

} // namespace msgstore::admin
