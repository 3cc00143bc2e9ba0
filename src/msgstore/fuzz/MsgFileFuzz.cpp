// libFuzzer target over the message-file reader. The first byte picks what the rest is:
//   0  a whole compound file: the structure check and libgsf read, then the message layout;
//   1  the named-property streams (GUID, entry and string streams) and a property stream
//      whose entries may name them;
//   2  a chain of embedded messages, each level with the same property stream.
// Whatever the reader accepts must encode again and read back the same, and its compressed
// RTF body and embedded messages must open. Built only with DUVA_FUZZ=ON (clang).
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "msgstore/core/RtfCompression.h"
#include "msgstore/core/RtfText.h"
#include "msgstore/msgfile/CompoundFile.h"
#include "msgstore/msgfile/MsgCodec.h"

namespace {

using msgstore::Bytes;
using msgstore::StorageNode;

// Takes a piece of `n` bytes (bounded by what is left) off the front of the input.
Bytes take(const std::uint8_t*& p, std::size_t& left, std::size_t n) {
    n = n < left ? n : left;
    Bytes b(p, p + n);
    p += n;
    left -= n;
    return b;
}

std::size_t length(const std::uint8_t*& p, std::size_t& left) {
    Bytes b = take(p, left, 2);
    return b.size() == 2 ? static_cast<std::size_t>(b[0] | (b[1] << 8)) : 0;
}

Bytes header(std::size_t size) { return Bytes(size, 0); }

void checkContent(const msgstore::MsgContent& msg, int depth) {
    auto it = msg.props.find(mapi::PROP_ID(mapi::PR_RTF_COMPRESSED));
    if (it != msg.props.end())
        if (auto rtf = msgstore::rtf::decompress(it->second.data)) msgstore::rtf::toPlainText(*rtf);
    for (const msgstore::PropBag& a : msg.attachments) {
        const msgstore::PropValue* inner = msgstore::embeddedData(a);
        if (!inner) continue;
        msgstore::MsgContent content;
        if (!msgstore::decodeContent(inner->data, content) || depth >= msgstore::kMaxEmbedDepth) __builtin_trap();
        checkContent(content, depth + 1);
    }
}

void readMessage(const StorageNode& root) {
    msgstore::MsgContent msg;
    msgstore::MemoryNameMap names;
    msgstore::ReadNotes notes;
    if (FAILED(msgstore::decodeMessage(root, msg, names, notes))) return;
    checkContent(msg, 0);
    // What the reader accepted encodes again and reads back.
    StorageNode again;
    msgstore::encodeMessage(msg, names, again);
    msgstore::MsgContent back;
    msgstore::MemoryNameMap backNames;
    msgstore::ReadNotes backNotes;
    if (FAILED(msgstore::decodeMessage(again, back, backNames, backNotes))) __builtin_trap();
    if (back.props.size() != msg.props.size() || back.attachments.size() != msg.attachments.size()) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t* p = data + 1;
    std::size_t left = size - 1;
    switch (data[0] % 3) {
    case 0: {
        Bytes bytes(p, p + left);
        if (auto rtf = msgstore::rtf::decompress(bytes)) msgstore::rtf::toPlainText(*rtf);
        StorageNode root;
        if (SUCCEEDED(msgstore::readCompoundFile(bytes, root))) readMessage(root);
        break;
    }
    case 1: {
        StorageNode root;
        StorageNode& names = root.addStorage("__nameid_version1.0");
        std::size_t g = length(p, left), e = length(p, left), s = length(p, left);
        names.addStream("__substg1.0_00020102", take(p, left, g));
        names.addStream("__substg1.0_00030102", take(p, left, e));
        names.addStream("__substg1.0_00040102", take(p, left, s));
        Bytes props = header(32);
        Bytes rest = take(p, left, left);
        props.insert(props.end(), rest.begin(), rest.end());
        root.addStream("__properties_version1.0", props);
        // Value streams for the first entries, so variable-size named values are read too.
        for (std::size_t i = 32; i + 16 <= props.size() && i < 32 + 16 * 8; i += 16) {
            char name[32];
            std::snprintf(name, sizeof name, "__substg1.0_%08X", msgstore::getU32(props.data() + i));
            root.addStream(name, Bytes(props.begin() + static_cast<std::ptrdiff_t>(i), props.end()));
        }
        readMessage(root);
        break;
    }
    default: {
        int levels = left ? p[0] % 40 : 0;
        Bytes entries = take(p, left, left);
        // The innermost message, then each level wraps the one below in an attachment.
        StorageNode inner;
        Bytes props = header(24);
        props.insert(props.end(), entries.begin(), entries.end());
        inner.addStream("__properties_version1.0", props);
        for (int i = 0; i < levels; ++i) {
            StorageNode attach;
            attach.name = "__attach_version1.0_#00000000";
            Bytes ap = header(8);
            msgstore::putU32(ap, mapi::PR_ATTACH_DATA_OBJ);
            msgstore::putU32(ap, 6);
            msgstore::putU32(ap, 0xFFFFFFFF);
            msgstore::putU32(ap, 0);
            attach.addStream("__properties_version1.0", ap);
            inner.name = "__substg1.0_3701000D";
            attach.children.push_back(std::move(inner));
            StorageNode outer;
            outer.addStream("__properties_version1.0", i + 1 == levels ? Bytes(header(32)) : props);
            outer.children.push_back(std::move(attach));
            inner = std::move(outer);
        }
        inner.name.clear();
        readMessage(inner);
        break;
    }
    }
    return 0;
}
