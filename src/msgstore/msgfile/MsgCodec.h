#pragma once
// The message-file layout inside a compound file: a property stream per object
// ("__properties_version1.0": a header, then 16-byte entries), values that do not fit in an
// entry in "__substg1.0_TTTTTTTT" streams, recipients and attachments in storages of their
// own, and the named-property storage.
#include "msgstore/core/MessageBase.h"
#include "msgstore/msgfile/StorageNode.h"

namespace msgstore {

constexpr std::size_t kMaxRecipients = 2048;
constexpr std::size_t kMaxAttachments = 2048;
constexpr std::size_t kMaxPropsPerObject = 8192;

// Fills `root` with the message (the root's class id is left as it is).
void encodeMessage(const MsgContent& msg, StorageNode& root);
// Reads a message from `root`. MAPI_E_CORRUPT_DATA for a malformed layout. Named properties
// (identifiers 0x8000 and up) and embedded messages are left out.
HRESULT decodeMessage(const StorageNode& root, MsgContent& msg);

} // namespace msgstore
