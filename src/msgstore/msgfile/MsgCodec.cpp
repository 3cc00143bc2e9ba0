/*
 * Turns a MsgContent into a tree of StorageNodes and back. Writing starts in encodeMessage, which
 * puts the name mapping into the root and then lets encodeObject and encodeProps call each other
 * down through recipients, attachments and embedded messages. Reading runs the same way through
 * decodeNames and then Decoder, whose property loop needs the names already loaded. One name
 * mapping, kept at the root, serves the embedded messages too. Damage to the layout ends the read
 * through ReadNotes::fail, while a missing value stream or an unnamed id costs just that property
 * and a warning.
 */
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
constexpr const char* kGuidStream = "__substg1.0_00020102";
constexpr const char* kEntryStream = "__substg1.0_00030102";
constexpr const char* kStringStream = "__substg1.0_00040102";
constexpr const char* kEmbedded = "__substg1.0_3701000D";
constexpr std::uint32_t kEntryFlags = 0x6;  // readable, writable
// Bytes in front of the first property entry for the root, an embedded message, and a recipient or
// attachment. Writer and reader share these values; a difference would shift the entries that
// follow.
constexpr std::size_t kTopHeader = 32, kEmbeddedHeader = 24, kPartHeader = 8;
constexpr std::uint32_t kNameBuckets = 0x1F;

std::string hex8(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}
std::string tagText(std::uint32_t tag) { return "0x" + hex8(tag); }
// Names the stream of a tag by its eight upper-case hex digits, zeros included: 0x001A001F gives
// "__substg1.0_001A001F". Lookups compare names exactly, so both directions build them here.
std::string substg(std::uint32_t tag) { return "__substg1.0_" + hex8(tag); }
std::string num(std::uint64_t v) { return std::to_string(v); }

// Tells whether a value needs a stream of its own. An entry has room for 8 value bytes, so a
// 16-byte PT_CLSID counts as variable although its length is fixed.
bool isVariable(ULONG type) {
    if (type & MV_FLAG) return true;
    return type == PT_STRING8 || type == PT_UNICODE || type == PT_BINARY || type == PT_CLSID;
}

// ---- Named-property mapping ---------------------------------------------------------------

std::array<std::uint8_t, 16> kPsMapi = guidBytes(PS_MAPI);
std::array<std::uint8_t, 16> kPsPublicStrings = guidBytes(PS_PUBLIC_STRINGS);

// The standard CRC-32 of a name's UTF-16LE bytes, which picks its lookup bucket.
std::uint32_t nameCrc(const Bytes& b) {
    // Starting from all ones and inverting at the end are both part of the standard CRC-32;
    // dropping either would change the stored keys and the buckets.
    std::uint32_t c = 0xFFFFFFFF;
    for (std::uint8_t x : b) {
        c ^= x;
        // 0u - (c & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is xored in without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

// Writes each name twice: as an 8-byte entry in the entry stream, which decodeNames reads, and as
// a key in one of the hash bucket streams, which it does not.
void encodeNames(NameMap& names, StorageNode& root) {
    // The reference points into root.children, so nothing may be added to root while node is in
    // use.
    StorageNode& node = root.addStorage(kNameId);
    Bytes guids, entries, strings;
    std::vector<Bytes> buckets(kNameBuckets);
    std::vector<std::array<std::uint8_t, 16>> custom;
    for (ULONG id : names.ids()) {
        std::optional<PropName> n = names.nameOf(id);
        // Ids without a name get no entry here, and encodeProps leaves out their properties by the
        // same test. The gap is harmless because an entry carries its own property index.
        if (!n) continue;
        std::uint32_t guidIndex;
        // Indexes 1 and 2 stand for these two sets, which are not put into the GUID stream. The
        // first GUID in the stream is therefore index 3, the next one 4.
        if (n->guid == kPsMapi) {
            guidIndex = 1;
        } else if (n->guid == kPsPublicStrings) {
            guidIndex = 2;
        } else {
            std::size_t k = 0;
            while (k < custom.size() && custom[k] != n->guid) ++k;
            if (k == custom.size()) {
                custom.push_back(n->guid);
                guids.insert(guids.end(), n->guid.begin(), n->guid.end());
            }
            guidIndex = static_cast<std::uint32_t>(3 + k);
        }
        std::uint32_t kindBits = (guidIndex << 1) | (n->isString ? 1 : 0);
        // The upper half holds the offset of the id from kFirstNamedId, the lower half the GUID
        // index and the string bit. A string name with id kFirstNamedId + 2 in the first custom
        // GUID has kindBits (3 << 1) | 1 = 7 and gives 0x00020007.
        std::uint32_t indexAndKind = ((id - kFirstNamedId) << 16) | kindBits;
        std::uint32_t key;
        if (n->isString) {
            Bytes text = utf16Bytes(n->name);
            // The entry stores the offset of the length field, so it must be taken before the
            // length and text are appended.
            putU32(entries, static_cast<std::uint32_t>(strings.size()));
            putU32(strings, static_cast<std::uint32_t>(text.size()));
            strings.insert(strings.end(), text.begin(), text.end());
            // Pads to a multiple of 4 so that the next name starts aligned: a 10-byte name with
            // its length takes 14 bytes and is padded to 16. The stored length stays 10.
            strings.resize((strings.size() + 3) & ~std::size_t(3), 0);
            key = nameCrc(text);
        } else {
            putU32(entries, n->lid);
            key = n->lid;
        }
        putU32(entries, indexAndKind);
        // With lid 0x8001 and kindBits 6 the sum is 0x8007 % 31 = 8, so the pair goes to bucket 8,
        // whose stream is "__substg1.0_10080102".
        Bytes& bucket = buckets[(key ^ kindBits) % kNameBuckets];
        putU32(bucket, key);
        putU32(bucket, indexAndKind);
    }
    node.addStream(kGuidStream, std::move(guids));
    node.addStream(kEntryStream, std::move(entries));
    node.addStream(kStringStream, std::move(strings));
    for (std::uint32_t b = 0; b < kNameBuckets; ++b)
        if (!buckets[b].empty()) node.addStream(substg(((0x1000 + b) << 16) | PT_BINARY), std::move(buckets[b]));
}

// Loads the mapping into names and returns false only after notes.fail has recorded the reason. A
// mapping storage without an entry stream counts as having no names.
bool decodeNames(const StorageNode& root, MemoryNameMap& names, ReadNotes& notes) {
    const StorageNode* node = root.find(kNameId);
    if (!node || node->isStream) return true;  // no named properties
    auto stream = [&](const char* name) -> const Bytes* {
        const StorageNode* s = node->find(name);
        return s && s->isStream ? &s->data : nullptr;
    };
    // Stands in for a missing GUID or string stream, so that only an entry that refers to such a
    // stream fails. It is static to keep the pointers valid.
    static const Bytes kEmpty;
    const Bytes* guids = stream(kGuidStream);
    const Bytes* entries = stream(kEntryStream);
    const Bytes* strings = stream(kStringStream);
    if (!entries) return true;
    if (!guids) guids = &kEmpty;
    if (!strings) strings = &kEmpty;
    std::string where = std::string(kNameId) + ": ";
    if (guids->size() % 16)
        return notes.fail(where + "GUID stream of " + num(guids->size()) + " bytes is not a multiple of 16");
    if (entries->size() % 8)
        return notes.fail(where + "entry stream of " + num(entries->size()) + " bytes is not a multiple of 8");
    std::size_t count = entries->size() / 8;
    if (count > kLastNamedId - kFirstNamedId + 1)
        return notes.fail(where + num(count) + " entries, above the " + num(kLastNamedId - kFirstNamedId + 1) +
                          " named-property ids");
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* e = entries->data() + 8 * i;
        // Undoes the packing of encodeNames: a second word of 0x00020007 is a string name, GUID
        // index 3, property index 2. The first word is the string offset or the numeric id,
        // depending on the low bit.
        std::uint32_t first = getU32(e), second = getU32(e + 4);
        bool isString = second & 1;
        std::uint32_t guidIndex = (second >> 1) & 0x7FFF;
        std::uint32_t propIndex = second >> 16;
        PropName n;
        n.isString = isString;
        std::string entry = where + "entry " + num(i);
        if (guidIndex == 1) {
            n.guid = kPsMapi;
        } else if (guidIndex == 2) {
            n.guid = kPsPublicStrings;
        } else if (guidIndex >= 3 && (guidIndex - 3) < guids->size() / 16) {
            std::copy_n(guids->data() + 16 * (guidIndex - 3), 16, n.guid.begin());
        } else {
            return notes.fail(entry + ": GUID index " + num(guidIndex) + " beyond the " + num(guids->size() / 16) +
                              " GUIDs of the GUID stream");
        }
        if (isString) {
            // The offset is compared with the size before the subtraction, which would wrap around
            // for an offset past the end. After this test the 4 length bytes are known to be
            // there.
            if (first > strings->size() || strings->size() - first < 4)
                return notes.fail(entry + ": string offset " + num(first) + " outside the string stream of " +
                                  num(strings->size()) + " bytes");
            std::uint32_t len = getU32(strings->data() + first);
            // UTF-16 text has an even byte count, and the space left after the 4 length bytes is
            // what the name may fill. Subtracting avoids an overflow that first + 4 + len could
            // have.
            if (len % 2 || len > strings->size() - first - 4)
                return notes.fail(entry + ": name of " + num(len) + " bytes at offset " + num(first) +
                                  " does not fit the string stream of " + num(strings->size()) + " bytes");
            n.name = fromUtf16Bytes(strings->data() + first + 4, len);
        } else {
            n.lid = first;
        }
        // An entry that assign turns down costs a warning, not the whole file.
        if (!names.assign(kFirstNamedId + propIndex, n))
            notes.warn(entry + ": property index " + num(propIndex) + " or its name given twice; skipped");
    }
    return true;
}

// ---- Property streams -------------------------------------------------------------------

void encodeObject(const MsgContent& msg, NameMap& names, StorageNode& node, std::size_t headerSize);

// Writes the property stream and value streams of one object.
void encodeProps(const PropBag& bag, NameMap& names, StorageNode& node, const Bytes& header) {
    // Entries are collected behind the header and the stream is added at the end, once the last
    // entry is known. Each entry is 16 bytes: tag, flags, then 8 bytes of value or of size and
    // zero.
    Bytes stream = header;
    for (const auto& [id, v] : bag) {
        ULONG type = v.type();
        // Without a name in the mapping the id would mean nothing to a reader, and Decoder would
        // skip it with a warning.
        if (id >= kFirstNamedId && !names.nameOf(id)) continue;
        if (type == PT_OBJECT) {
            MsgContent inner;
            // Of the object properties just the attached message is written; others, and data that
            // decodeContent cannot unpack, are left out without a note.
            if (id != PROP_ID(PR_ATTACH_DATA_OBJ) || !decodeContent(v.data, inner)) continue;
            encodeObject(inner, names, node.addStorage(kEmbedded), kEmbeddedHeader);
            putU32(stream, v.tag);
            putU32(stream, kEntryFlags);
            // An embedded message has no byte count here. On reading, embedded() finds the storage
            // by its name and does not look at these last 8 bytes.
            putU32(stream, 0xFFFFFFFF);
            putU32(stream, 0);
            continue;
        }
        // This test comes before the first put of the entry, so a skipped type leaves no partial
        // entry that would break the 16-byte steps.
        if (!isStorableType(type)) continue;
        putU32(stream, v.tag);
        putU32(stream, kEntryFlags);
        if (!isVariable(type)) {
            Bytes value = v.data;
            // Fills the value up to the 8 bytes of the entry: a 4-byte integer is followed by 4
            // zeros. The reader takes back only fixedSize(type) bytes.
            value.resize(8, 0);
            stream.insert(stream.end(), value.begin(), value.end());
            continue;
        }
        ULONG base = type & ~MV_FLAG;
        std::uint32_t size = 0;
        if (!(type & MV_FLAG)) {
            // The size counts a terminator that the stream does not hold: the Unicode text "ab"
            // has a 4-byte stream and size 6, as PT_STRING8 2 bytes and size 3.
            size = static_cast<std::uint32_t>(v.data.size()) + (base == PT_UNICODE ? 2 : base == PT_STRING8 ? 1 : 0);
            node.addStream(substg(v.tag), v.data);
        } else if (fixedSize(base)) {
            // Elements of a fixed size lie back to back in one stream, so their number follows
            // from its length and no list of lengths is needed.
            size = static_cast<std::uint32_t>(v.data.size());
            node.addStream(substg(v.tag), v.data);
        } else {
            // Each item gets its own stream, named with the tag and its index, and the stream
            // under the plain tag lists the lengths. Unicode items "a" and "bcd" give lengths 4
            // and 8, item streams ending in -00000000 and -00000001, and size 8 in the entry.
            std::vector<Bytes> items = splitMulti(v.data);
            Bytes lengths;
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (base == PT_BINARY) {
                    // A binary item takes 8 bytes in the list, its length and a zero, where a
                    // string takes 4. Decoder derives the item count from these widths.
                    putU32(lengths, static_cast<std::uint32_t>(items[i].size()));
                    putU32(lengths, 0);
                } else {
                    putU32(lengths, static_cast<std::uint32_t>(items[i].size() + (base == PT_UNICODE ? 2 : 1)));
                }
                Bytes z = items[i];
                // Unlike a single string, an item is stored with its terminator, which the length
                // above already includes.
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

// A message (the root or an embedded one) with its recipients and attachments.
void encodeObject(const MsgContent& msg, NameMap& names, StorageNode& node, std::size_t headerSize) {
    // 8 zero bytes and four counts make 24 bytes, exactly the embedded header; the resize adds 8
    // more zeros for the 32 bytes of the root. Decoder skips the counts and goes by the storages
    // it finds.
    Bytes header(8, 0);
    putU32(header, static_cast<std::uint32_t>(msg.recipients.size()));   // next recipient id
    putU32(header, static_cast<std::uint32_t>(msg.attachments.size()));  // next attachment id
    putU32(header, static_cast<std::uint32_t>(msg.recipients.size()));
    putU32(header, static_cast<std::uint32_t>(msg.attachments.size()));
    header.resize(headerSize, 0);
    encodeProps(msg.props, names, node, header);
    for (std::size_t i = 0; i < msg.recipients.size(); ++i) {
        StorageNode& r = node.addStorage(kRecipPrefix + hex8(static_cast<std::uint32_t>(i)));
        PropBag bag = msg.recipients[i];
        // Set on a copy of the bag, so the row id written equals the number in the storage name
        // whatever the caller's bag held.
        bag[PROP_ID(PR_ROWID)] = PropValue::ofLong(PR_ROWID, static_cast<std::int32_t>(i));
        encodeProps(bag, names, r, Bytes(kPartHeader, 0));
    }
    for (std::size_t i = 0; i < msg.attachments.size(); ++i) {
        StorageNode& a = node.addStorage(kAttachPrefix + hex8(static_cast<std::uint32_t>(i)));
        PropBag bag = msg.attachments[i];
        bag[PROP_ID(PR_ATTACH_NUM)] = PropValue::ofLong(PR_ATTACH_NUM, static_cast<std::int32_t>(i));
        encodeProps(bag, names, a, Bytes(kPartHeader, 0));
    }
}

// Gives null for a storage that has the wanted name, so callers can use data without checking the
// kind again.
const StorageNode* findStream(const StorageNode& node, const std::string& name) {
    const StorageNode* s = node.find(name);
    return s && s->isStream ? s : nullptr;
}

// Reads messages recursively: object() calls props() for itself and its parts, props() calls
// embedded() for an attached message, and that calls object() again. A false result means the file
// is refused and is passed straight up, except from value(), where it can also mean that one
// property is skipped.
class Decoder {
public:
    Decoder(MemoryNameMap& names, ReadNotes& notes) : names_(names), notes_(notes) {}

    // One message: the root (depth 0) or an embedded one.
    bool object(const StorageNode& node, std::size_t headerSize, MsgContent& msg, int depth, const std::string& where) {
        if (!props(node, headerSize, msg.props, depth, where)) return false;
        std::size_t recips = 0, attachments = 0;
        // Parts are taken in the order of the children, and the number in a storage name is not
        // read. Storages numbered 0 and 5 become rows 0 and 1.
        for (const StorageNode& c : node.children) {
            if (c.isStream) continue;
            bool isRecip = c.name.rfind(kRecipPrefix, 0) == 0;
            bool isAttach = c.name.rfind(kAttachPrefix, 0) == 0;
            // Other storages, such as the name mapping in the root, are passed over.
            if (!isRecip && !isAttach) continue;
            if (isRecip && ++recips > kMaxRecipients)
                return notes_.fail(where + ": more than " + num(kMaxRecipients) + " recipients");
            if (isAttach && ++attachments > kMaxAttachments)
                return notes_.fail(where + ": more than " + num(kMaxAttachments) + " attachments");
            PropBag bag;
            // A recipient or attachment stays at the depth of its message; only embedded() adds a
            // level.
            if (!props(c, kPartHeader, bag, depth, where + "/" + c.name)) return false;
            if (isRecip) {
                bag[PROP_ID(PR_ROWID)] = PropValue::ofLong(PR_ROWID, static_cast<std::int32_t>(msg.recipients.size()));
                msg.recipients.push_back(std::move(bag));
            } else {
                bag[PROP_ID(PR_ATTACH_NUM)] =
                    PropValue::ofLong(PR_ATTACH_NUM, static_cast<std::int32_t>(msg.attachments.size()));
                msg.attachments.push_back(std::move(bag));
            }
        }
        return true;
    }

private:
    // Reads one object's properties; the property stream starts after `headerSize` bytes.
    bool props(const StorageNode& node, std::size_t headerSize, PropBag& bag, int depth, const std::string& where) {
        const StorageNode* ps = findStream(node, kPropStream);
        if (!ps) return notes_.fail(where + ": no " + kPropStream + " stream");
        // The size is tested against the header first because the unsigned subtraction would wrap.
        // A root stream of 80 bytes passes: 80 - 32 = 48, which is 3 entries.
        if (ps->data.size() < headerSize || (ps->data.size() - headerSize) % 16)
            return notes_.fail(where + "/" + kPropStream + ": " + num(ps->data.size()) + " bytes are not a " +
                               num(headerSize) + "-byte header and 16-byte entries");
        std::size_t count = (ps->data.size() - headerSize) / 16;
        if (count > kMaxPropsPerObject)
            return notes_.fail(where + "/" + kPropStream + ": " + num(count) + " properties, above the limit of " +
                               num(kMaxPropsPerObject));
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* e = ps->data.data() + headerSize + 16 * i;
            ULONG tag = getU32(e);
            ULONG type = PROP_TYPE(tag), id = PROP_ID(tag);
            if (id == 0) continue;
            // This relies on decodeNames having filled names_ before the first object is read.
            if (id >= kFirstNamedId && !names_.nameOf(id)) {
                notes_.warn("skipped property " + tagText(tag) + " of " + where + ": named id without a name in " +
                            kNameId);
                continue;
            }
            if (type == PT_OBJECT) {
                if (!embedded(node, tag, bag, depth, where)) return false;
                continue;
            }
            if (!isStorableType(type)) continue;  // types the service does not keep
            PropValue v{tag, {}};
            if (!value(node, e, v, where)) {
                // value() returns false in two cases, and the error text tells them apart: empty
                // means a missing stream and the property is skipped, otherwise the file is
                // refused. The notes must therefore come in with an empty error.
                if (!notes_.error.empty()) return false;
                continue;
            }
            if (!isValidData(type, v.data))
                return notes_.fail(where + ": property " + tagText(tag) + " has a malformed value of " +
                                   num(v.data.size()) + " bytes");
            // The bag is keyed by id without the type, so of two entries with the same id the
            // later one wins.
            bag[id] = std::move(v);
        }
        return true;
    }

    // Reads an attached message into the bag. An object that is no message is skipped with a
    // warning, and true is returned so that the other properties are still read.
    bool embedded(const StorageNode& node, ULONG tag, PropBag& bag, int depth, const std::string& where) {
        if (PROP_ID(tag) != PROP_ID(PR_ATTACH_DATA_OBJ)) {
            notes_.warn("skipped object property " + tagText(tag) + " of " + where);
            return true;
        }
        const StorageNode* s = node.find(kEmbedded);
        if (!s || s->isStream) {
            // An OLE object, or a listed message without its storage.
            notes_.warn("skipped property " + tagText(tag) + " of " + where + ": no message storage " + kEmbedded);
            return true;
        }
        // Bounds the recursion: a message at depth kMaxEmbedDepth is still read, one level more
        // refuses the whole file.
        if (depth + 1 > kMaxEmbedDepth)
            return notes_.fail(where + ": embedded messages nested deeper than " + num(kMaxEmbedDepth));
        MsgContent inner;
        if (!object(*s, kEmbeddedHeader, inner, depth + 1, where + "/" + kEmbedded)) return false;
        // The inner message is kept as packed bytes, the form that encodeProps unpacks with
        // decodeContent when writing.
        bag[PROP_ID(PR_ATTACH_DATA_OBJ)] = PropValue{PR_ATTACH_DATA_OBJ, encodeContent(inner)};
        return true;
    }

    // The value of one entry; false with a warning for a missing value stream, false with an
    // error for a malformed one.
    bool value(const StorageNode& node, const std::uint8_t* e, PropValue& v, const std::string& where) {
        ULONG tag = v.tag, type = PROP_TYPE(tag);
        ULONG base = type & ~MV_FLAG;
        if (!isVariable(type)) {
            // The value starts after the tag and flags, and the padding behind a shorter type is
            // left out.
            v.data.assign(e + 8, e + 8 + fixedSize(type));
            return true;
        }
        const StorageNode* s = findStream(node, substg(tag));
        if (!s) {
            notes_.warn("skipped property " + tagText(tag) + " of " + where + ": its value stream " + substg(tag) +
                        " is missing");
            return false;
        }
        if (!(type & MV_FLAG) || fixedSize(base)) {
            // The length comes from the stream itself; the size in the entry is not consulted.
            v.data = s->data;
            if (base == PT_UNICODE && !(type & MV_FLAG)) {
                // An odd last byte cannot be part of a UTF-16 unit and is dropped, then all zero
                // units at the end: 61 00 00 00 becomes 61 00.
                if (v.data.size() % 2) v.data.pop_back();
                while (v.data.size() >= 2 && v.data[v.data.size() - 1] == 0 && v.data[v.data.size() - 2] == 0)
                    v.data.resize(v.data.size() - 2);
            } else if (base == PT_STRING8 && !(type & MV_FLAG)) {
                while (!v.data.empty() && v.data.back() == 0) v.data.pop_back();
            } else if (base == PT_CLSID && !(type & MV_FLAG)) {
                if (v.data.size() != 16)
                    return notes_.fail(where + ": " + substg(tag) + " holds " + num(v.data.size()) +
                                       " bytes, a GUID has 16");
            } else if (type & MV_FLAG) {
                // Cuts an incomplete last element: 10 bytes of 4-byte integers are shortened to 8.
                v.data.resize(v.data.size() - v.data.size() % fixedSize(base));
            }
            return true;
        }
        // Only the number of items is taken from the length list, not the lengths. A 20-byte list
        // of binary items gives 20 / 8 = 2, and the rest is ignored.
        std::size_t per = base == PT_BINARY ? 8 : 4;
        std::size_t n = s->data.size() / per;
        if (n > kMaxPropsPerObject)
            return notes_.fail(where + ": " + substg(tag) + " lists " + num(n) + " values, above the limit of " +
                               num(kMaxPropsPerObject));
        std::vector<Bytes> items;
        for (std::size_t k = 0; k < n; ++k) {
            std::string itemName = substg(tag) + "-" + hex8(static_cast<std::uint32_t>(k));
            const StorageNode* item = findStream(node, itemName);
            // One missing item drops the whole property, since leaving it out would move the later
            // values to other positions.
            if (!item) {
                notes_.warn("skipped property " + tagText(tag) + " of " + where + ": its value stream " + itemName +
                            " is missing");
                return false;
            }
            Bytes d = item->data;
            if (base == PT_UNICODE) {
                if (d.size() % 2) d.pop_back();
                // Removes one terminator at most, matching the one encodeProps adds, so further
                // zeros in an item are kept.
                if (d.size() >= 2 && d[d.size() - 1] == 0 && d[d.size() - 2] == 0) d.resize(d.size() - 2);
            } else if (base == PT_STRING8 && !d.empty() && d.back() == 0) {
                d.pop_back();
            }
            items.push_back(std::move(d));
        }
        v.data = joinMulti(items);
        return true;
    }

    MemoryNameMap& names_;
    ReadNotes& notes_;
};

} // namespace

void encodeMessage(const MsgContent& msg, NameMap& names, StorageNode& root) {
    auto clsid = root.clsid;
    // The tree is rebuilt from nothing because addStorage and addStream append without replacing;
    // old children would otherwise stay beside the new ones. The class id is saved across this
    // reset.
    root = StorageNode{};
    root.clsid = clsid;
    encodeNames(names, root);
    encodeObject(msg, names, root, kTopHeader);
}

HRESULT decodeMessage(const StorageNode& root, MsgContent& msg, MemoryNameMap& names, ReadNotes& notes) {
    msg = MsgContent{};
    // Names are read first because props() looks them up. On failure msg is emptied again, but
    // names may keep entries read before the failure.
    if (!decodeNames(root, names, notes) || !Decoder(names, notes).object(root, kTopHeader, msg, 0, "message")) {
        msg = MsgContent{};
        return MAPI_E_CORRUPT_DATA;
    }
    return S_OK;
}

} // namespace msgstore
