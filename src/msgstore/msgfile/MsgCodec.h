#pragma once
// The message-file layout inside a compound file: a property stream per object
// ("__properties_version1.0": a header, then 16-byte entries), values that do not fit in an
// entry in "__substg1.0_TTTTTTTT" streams, recipients and attachments in storages of their
// own, embedded messages in their attachment's "__substg1.0_3701000D" storage, and the
// named-property mapping in "__nameid_version1.0" (GUID, entry and string streams).
#include "msgstore/core/MessageBase.h"
#include "msgstore/msgfile/ReadNotes.h"
#include "msgstore/msgfile/StorageNode.h"

namespace msgstore {

constexpr std::size_t kMaxRecipients = 2048;
constexpr std::size_t kMaxAttachments = 2048;
constexpr std::size_t kMaxPropsPerObject = 8192;

// Fills `root` with the message (the root's class id is left as it is). Named properties are
// written with their names from `names`; those it has no name for are left out.
void encodeMessage(const MsgContent& msg, NameMap& names, StorageNode& root);
// Reads a message and its named-property mapping from `root`. MAPI_E_CORRUPT_DATA for a
// malformed layout, with `notes.error` saying what broke; skipped parts are noted as warnings.
HRESULT decodeMessage(const StorageNode& root, MsgContent& msg, MemoryNameMap& names, ReadNotes& notes);

} // namespace msgstore
