#pragma once
// The content of one message: properties, recipients and attachments. An embedded message
// lives in its attachment's PR_ATTACH_DATA_OBJ as a PT_OBJECT value holding encodeContent's
// bytes; named properties carry the ids of the map of the store or file that holds them.
#include <vector>

#include "msgstore/core/PropValue.h"

namespace msgstore {

// Embedded messages nest at most this deep.
constexpr int kMaxEmbedDepth = 32;

struct MsgContent {
    PropBag props;
    std::vector<PropBag> recipients;   // each with PR_ROWID
    std::vector<PropBag> attachments;  // each with PR_ATTACH_NUM
};

Bytes encodeContent(const MsgContent& content);
// False for malformed data. Embedded messages inside are checked when they are opened.
bool decodeContent(const Bytes& data, MsgContent& content);

// The embedded message of an attachment, if it has one.
const PropValue* embeddedData(const PropBag& attachment);

} // namespace msgstore
