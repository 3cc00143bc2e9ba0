/*
 * Turns a message's content into one byte string and back. The layout is a marker, the properties
 * as a length-prefixed blob, then recipients and attachments, each list as a count followed by one
 * blob per bag. Decoding moves a single position through the bytes, which getBlob and getBags
 * advance.
 */
#include "msgstore/core/MsgContent.h"

#include "msgstore/core/BagCodec.h"

namespace msgstore {

using namespace mapi;

namespace {

constexpr std::uint32_t kMagic = 0x31424D45;  // "EMB1"

void putBlob(Bytes& out, const Bytes& b) {
    putU32(out, static_cast<std::uint32_t>(b.size()));
    out.insert(out.end(), b.begin(), b.end());
}

bool getBlob(const Bytes& in, std::size_t& pos, Bytes& out) {
    // pos must not lie beyond the end, or the unsigned subtraction would wrap around.
    if (in.size() - pos < 4) return false;
    std::uint32_t n = getU32(in.data() + pos);
    pos += 4;
    if (n > in.size() - pos) return false;
    out.assign(in.begin() + static_cast<std::ptrdiff_t>(pos), in.begin() + static_cast<std::ptrdiff_t>(pos + n));
    pos += n;
    return true;
}

bool getBags(const Bytes& in, std::size_t& pos, std::vector<PropBag>& bags) {
    if (in.size() - pos < 4) return false;
    std::uint32_t n = getU32(in.data() + pos);
    pos += 4;
    // Limits the count before the loop trusts it: with 80 bytes left, a count of 11 is refused.
    if (n > (in.size() - pos) / 8) return false;
    for (std::uint32_t i = 0; i < n; ++i) {
        Bytes b;
        PropBag bag;
        if (!getBlob(in, pos, b) || !decodeBag(b, bag)) return false;
        bags.push_back(std::move(bag));
    }
    return true;
}

} // namespace

Bytes encodeContent(const MsgContent& c) {
    Bytes out;
    putU32(out, kMagic);
    putBlob(out, encodeBag(c.props));
    for (const auto* list : {&c.recipients, &c.attachments}) {
        putU32(out, static_cast<std::uint32_t>(list->size()));
        for (const PropBag& b : *list) putBlob(out, encodeBag(b));
    }
    return out;
}

// Bytes left over after the attachments make the data malformed. On failure c may be partly
// filled.
bool decodeContent(const Bytes& data, MsgContent& c) {
    c = MsgContent{};
    if (data.size() < 4 || getU32(data.data()) != kMagic) return false;
    std::size_t pos = 4;
    Bytes props;
    if (!getBlob(data, pos, props) || !decodeBag(props, c.props)) return false;
    return getBags(data, pos, c.recipients) && getBags(data, pos, c.attachments) && pos == data.size();
}

const PropValue* embeddedData(const PropBag& attachment) {
    auto it = attachment.find(PROP_ID(PR_ATTACH_DATA_OBJ));
    return it != attachment.end() && it->second.type() == PT_OBJECT ? &it->second : nullptr;
}

} // namespace msgstore
