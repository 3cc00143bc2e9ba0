#pragma once
// The structured-storage and message-file entry points of the service.
#include "msgstore/api/MapiInterfaces.h"

namespace msgstore {

HRESULT createStorage(const char16_t* path, mapi::ULONG mode, mapi::ULONG format, const mapi::STGOPTIONS* options,
                      const mapi::IID* iid, void** out);
HRESULT openStorage(const char16_t* path, mapi::ULONG mode, mapi::IStorage** out);
HRESULT writeClass(mapi::IStorage* storage, const mapi::CLSID* clsid);
HRESULT openMessageOnStorage(mapi::IStorage* storage, mapi::ULONG flags, mapi::IMessage** out);
// The process's default allocator, with one reference for the caller.
mapi::IMalloc* defaultMalloc();

} // namespace msgstore
