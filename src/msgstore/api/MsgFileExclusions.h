#pragma once
// The properties that do not cross between a stored message and a message file, one list each
// way. The mail library and the service's tool copy through the same lists, so a message file
// holds the same properties whichever of them wrote it.
#include "msgstore/api/MapiTags.h"

namespace mapi {

// What a message file does not take from a stored message. The plain body goes along as it
// is: a file whose plain text were rebuilt from the RTF would lose its own text and line ends.
constexpr SizedSPropTagArray<6> msgFileExportExclusions() {
    return {6,
            {PR_ACCESS, PR_RTF_SYNC_BODY_COUNT, PR_RTF_SYNC_BODY_CRC, PR_RTF_SYNC_BODY_TAG_W,
             PR_RTF_SYNC_PREFIX_COUNT, PR_RTF_SYNC_TRAILING_COUNT}};
}

// What a stored message does not take from a message file: identity, computed and server state.
// The display lines a file has are kept as written; the store derives the missing ones.
constexpr SizedSPropTagArray<15> msgFileImportExclusions() {
    return {15,
            {PR_REPLICA_VERSION, PR_ENTRYID, PR_MESSAGE_SIZE, PR_PARENT_ENTRYID, PR_RECORD_KEY, PR_STORE_ENTRYID,
             PR_STORE_RECORD_KEY, PR_MDB_PROVIDER, PR_ACCESS, PR_HASATTACH, PR_OBJECT_TYPE, PR_ACCESS_LEVEL,
             PR_HAS_NAMED_PROPERTIES, PR_REPLICA_SERVER, PR_HAS_DAMS}};
}

} // namespace mapi
