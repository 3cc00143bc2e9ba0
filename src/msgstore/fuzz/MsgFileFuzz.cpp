// libFuzzer target over the message-file reader: the compound-file check and libgsf read,
// the message layout, and the compressed-RTF body. Built only with DUVA_FUZZ=ON (clang).
#include <cstddef>
#include <cstdint>

#include "msgstore/core/RtfCompression.h"
#include "msgstore/core/RtfText.h"
#include "msgstore/msgfile/CompoundFile.h"
#include "msgstore/msgfile/MsgCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    msgstore::Bytes bytes(data, data + size);
    if (auto rtf = msgstore::rtf::decompress(bytes)) msgstore::rtf::toPlainText(*rtf);
    msgstore::StorageNode root;
    if (FAILED(msgstore::readCompoundFile(bytes, root))) return 0;
    msgstore::MsgContent msg;
    if (FAILED(msgstore::decodeMessage(root, msg))) return 0;
    auto it = msg.props.find(mapi::PROP_ID(mapi::PR_RTF_COMPRESSED));
    if (it != msg.props.end())
        if (auto rtf = msgstore::rtf::decompress(it->second.data)) msgstore::rtf::toPlainText(*rtf);
    // What the reader accepted must encode again.
    msgstore::StorageNode again;
    msgstore::encodeMessage(msg, again);
    return 0;
}
