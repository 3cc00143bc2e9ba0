#include "msgstore/msgfile/MsgCodec.h"

#include <cstdio>

#include "msgstore/api/MapiCodes.h"

namespace msgstore {

using namespace mapi;

namespace {

constexpr const char* kPropStream = "__properties_version1.0";
constexpr const char* kRecipPrefix = "__recip_version1.0_#";
constexpr const char* kAttachPrefix = "__attach_version1.0_#";
constexpr const char* kNameId = "__nameid_version1.0";
constexpr std::uint32_t kEntryFlags = 0x6;  // readable, writable

std::string hex8(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}
std::string substg(std::uint32_t tag) { return "__substg1.0_" + hex8(tag); }

bool isVariable(ULONG type) {
    if (type & MV_FLAG) return true;
    return type == PT_STRING8 || type == PT_UNICODE || type == PT_BINARY || type == PT_CLSID;
}

// Writes the property stream and value streams of one object.
void encodeProps(const PropBag& bag, StorageNode& node, const Bytes& header) {
    Bytes stream = header;
    for (const auto& [id, v] : bag) {
        ULONG type = v.type();
        if (id >= 0x8000 || !isStorableType(type)) continue;
        putU32(stream, v.tag);
        putU32(stream, kEntryFlags);
        if (!isVariable(type)) {
            Bytes value = v.data;
            value.resize(8, 0);
            stream.insert(stream.end(), value.begin(), value.end());
            continue;
        }
        ULONG base = type & ~MV_FLAG;
        std::uint32_t size = 0;
        if (!(type & MV_FLAG)) {
            size = static_cast<std::uint32_t>(v.data.size()) + (base == PT_UNICODE ? 2 : base == PT_STRING8 ? 1 : 0);
            node.addStream(substg(v.tag), v.data);
        } else if (fixedSize(base)) {
            size = static_cast<std::uint32_t>(v.data.size());
            node.addStream(substg(v.tag), v.data);
        } else {
            std::vector<Bytes> items = splitMulti(v.data);
            Bytes lengths;
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (base == PT_BINARY) {
                    putU32(lengths, static_cast<std::uint32_t>(items[i].size()));
                    putU32(lengths, 0);
                } else {
                    putU32(lengths, static_cast<std::uint32_t>(items[i].size() + (base == PT_UNICODE ? 2 : 1)));
                }
                Bytes z = items[i];
                if (base == PT_UNICODE) z.insert(z.end(), {0, 0});
                if (base == PT_STRING8) z.push_back(0);
                node.addStream(substg(v.tag) + "-" + hex8(static_cast<std::uint32_t>(i)), std::move(z));
            }
            size = static_cast<std::uint32_t>(lengths.size());
            node.addStream(substg(v.tag), std::move(lengths));
        }
        putU32(stream, size);
        putU32(stream, 0);
    }
    node.addStream(kPropStream, std::move(stream));
}

const StorageNode* findStream(const StorageNode& node, const std::string& name) {
    const StorageNode* s = node.find(name);
    return s && s->isStream ? s : nullptr;
}

// Reads one object's properties; the property stream starts after `headerSize` bytes.
bool decodeProps(const StorageNode& node, std::size_t headerSize, PropBag& bag) {
    const StorageNode* ps = findStream(node, kPropStream);
    if (!ps || ps->data.size() < headerSize || (ps->data.size() - headerSize) % 16) return false;
    std::size_t count = (ps->data.size() - headerSize) / 16;
    if (count > kMaxPropsPerObject) return false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* e = ps->data.data() + headerSize + 16 * i;
        ULONG tag = getU32(e);
        ULONG type = PROP_TYPE(tag), id = PROP_ID(tag);
        if (id >= 0x8000 || id == 0 || !isStorableType(type)) continue;  // named, object or unknown types
        PropValue v{tag, {}};
        ULONG base = type & ~MV_FLAG;
        if (!isVariable(type)) {
            v.data.assign(e + 8, e + 8 + fixedSize(type));
        } else {
            const StorageNode* s = findStream(node, substg(tag));
            if (!s) return false;
            if (!(type & MV_FLAG) || fixedSize(base)) {
                v.data = s->data;
                if (base == PT_UNICODE && !(type & MV_FLAG)) {
                    if (v.data.size() % 2) v.data.pop_back();
                    while (v.data.size() >= 2 && v.data[v.data.size() - 1] == 0 && v.data[v.data.size() - 2] == 0)
                        v.data.resize(v.data.size() - 2);
                } else if (base == PT_STRING8) {
                    while (!v.data.empty() && v.data.back() == 0) v.data.pop_back();
                } else if (base == PT_CLSID && !(type & MV_FLAG)) {
                    if (v.data.size() != 16) return false;
                } else if (type & MV_FLAG) {
                    v.data.resize(v.data.size() - v.data.size() % fixedSize(base));
                }
            } else {
                std::size_t per = base == PT_BINARY ? 8 : 4;
                std::size_t n = s->data.size() / per;
                if (n > kMaxPropsPerObject) return false;
                std::vector<Bytes> items;
                for (std::size_t k = 0; k < n; ++k) {
                    const StorageNode* item = findStream(node, substg(tag) + "-" + hex8(static_cast<std::uint32_t>(k)));
                    if (!item) return false;
                    Bytes d = item->data;
                    if (base == PT_UNICODE) {
                        if (d.size() % 2) d.pop_back();
                        if (d.size() >= 2 && d[d.size() - 1] == 0 && d[d.size() - 2] == 0) d.resize(d.size() - 2);
                    } else if (base == PT_STRING8 && !d.empty() && d.back() == 0) {
                        d.pop_back();
                    }
                    items.push_back(std::move(d));
                }
                v.data = joinMulti(items);
            }
        }
        if (!isValidData(type, v.data)) return false;
        bag[id] = std::move(v);
    }
    return true;
}

} // namespace

void encodeMessage(const MsgContent& msg, StorageNode& root) {
    auto clsid = root.clsid;
    root = StorageNode{};
    root.clsid = clsid;
    StorageNode& names = root.addStorage(kNameId);
    for (const char* s : {"__substg1.0_00020102", "__substg1.0_00030102", "__substg1.0_00040102"}) names.addStream(s, {});

    Bytes header(8, 0);
    putU32(header, static_cast<std::uint32_t>(msg.recipients.size()));   // next recipient id
    putU32(header, static_cast<std::uint32_t>(msg.attachments.size()));  // next attachment id
    putU32(header, static_cast<std::uint32_t>(msg.recipients.size()));
    putU32(header, static_cast<std::uint32_t>(msg.attachments.size()));
    header.resize(32, 0);
    encodeProps(msg.props, root, header);
    for (std::size_t i = 0; i < msg.recipients.size(); ++i) {
        StorageNode& r = root.addStorage(kRecipPrefix + hex8(static_cast<std::uint32_t>(i)));
        PropBag bag = msg.recipients[i];
        bag[PROP_ID(PR_ROWID)] = PropValue::ofLong(PR_ROWID, static_cast<std::int32_t>(i));
        encodeProps(bag, r, Bytes(8, 0));
    }
    for (std::size_t i = 0; i < msg.attachments.size(); ++i) {
        StorageNode& a = root.addStorage(kAttachPrefix + hex8(static_cast<std::uint32_t>(i)));
        PropBag bag = msg.attachments[i];
        bag[PROP_ID(PR_ATTACH_NUM)] = PropValue::ofLong(PR_ATTACH_NUM, static_cast<std::int32_t>(i));
        encodeProps(bag, a, Bytes(8, 0));
    }
}

HRESULT decodeMessage(const StorageNode& root, MsgContent& msg) {
    msg = MsgContent{};
    if (!decodeProps(root, 32, msg.props)) return MAPI_E_CORRUPT_DATA;
    std::size_t recips = 0, attachments = 0;
    for (const StorageNode& c : root.children) {
        if (c.isStream) continue;
        bool isRecip = c.name.rfind(kRecipPrefix, 0) == 0;
        bool isAttach = c.name.rfind(kAttachPrefix, 0) == 0;
        if (!isRecip && !isAttach) continue;
        if ((isRecip && ++recips > kMaxRecipients) || (isAttach && ++attachments > kMaxAttachments))
            return MAPI_E_CORRUPT_DATA;
        PropBag bag;
        if (!decodeProps(c, 8, bag)) return MAPI_E_CORRUPT_DATA;
        if (isRecip) {
            bag[PROP_ID(PR_ROWID)] = PropValue::ofLong(PR_ROWID, static_cast<std::int32_t>(msg.recipients.size()));
            msg.recipients.push_back(std::move(bag));
        } else {
            bag[PROP_ID(PR_ATTACH_NUM)] = PropValue::ofLong(PR_ATTACH_NUM, static_cast<std::int32_t>(msg.attachments.size()));
            msg.attachments.push_back(std::move(bag));
        }
    }
    return S_OK;
}

} // namespace msgstore
