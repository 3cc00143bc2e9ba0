/*
 * Answers the MAPI calls on an open message from one in-memory MsgContent, and copies such a
 * message into another. Table, attachment and recipient calls read or change content_ directly,
 * while an attachment's edits come back only through storeAttachment. CopyTo takes a snapshot of
 * the properties, translates named ids with mapNamedIds, turns the bag into an allocated array
 * with bagToArray and passes it to the destination through its public interface. Recipients and
 * attachments then take the same path, sharing one cache of translated ids, and embedded messages
 * run a CopyTo of their own.
 */
#include "msgstore/core/MessageBase.h"

#include <set>

#include "msgstore/core/AttachImpl.h"
#include "msgstore/core/BodySync.h"
#include "msgstore/core/EmbeddedMessage.h"
#include "msgstore/core/TableImpl.h"

namespace msgstore {

using namespace mapi;

// Each value counts as its data length plus 16 bytes, so values of 4 and 100 bytes give 20 + 116 =
// 136. The sum is capped at 0x7FFFFFFF because the cast to a signed 32-bit number could otherwise
// turn it negative.
std::int32_t attachmentSize(const PropBag& props) {
    std::size_t n = 0;
    for (const auto& [id, v] : props) n += v.data.size() + 16;
    return static_cast<std::int32_t>(std::min<std::size_t>(n, 0x7FFFFFFF));
}

// Uses the same 16-byte charge per value for properties and recipients, and adds each attachment
// through attachmentSize. One 10-byte property and one attachment with a single 4-byte value give
// 26 + 20 = 46.
std::int32_t messageSize(const MsgContent& c) {
    std::size_t n = 0;
    for (const auto& [id, v] : c.props) n += v.data.size() + 16;
    for (const PropBag& r : c.recipients)
        for (const auto& [id, v] : r) n += v.data.size() + 16;
    for (const PropBag& a : c.attachments) n += static_cast<std::size_t>(attachmentSize(a));
    return static_cast<std::int32_t>(std::min<std::size_t>(n, 0x7FFFFFFF));
}

// Tags and values grow in step because makePropArray pairs them by index. A PT_OBJECT value is not
// skipped: it comes out as an error entry. The array is one parent block that the caller releases
// with freeBuffer.
SCODE bagToArray(const PropBag& bag, const std::vector<ULONG>& skipIds, ULONG* count, SPropValue** out) {
    std::vector<ULONG> tags;
    std::vector<std::optional<PropValue>> values;
    for (const auto& [id, v] : bag) {
        bool skip = false;
        for (ULONG s : skipIds) skip = skip || s == id;
        if (skip) continue;
        tags.push_back(v.tag);
        values.emplace_back(v);
    }
    *count = static_cast<ULONG>(values.size());
    return makePropArray(tags, values, out);
}

// The bag is keyed by id without the type, so when the array names an id twice the later entry
// wins, even if its type differs. Entries with id 0 are dropped.
PropBag arrayToBag(ULONG count, const SPropValue* values) {
    PropBag bag;
    for (ULONG i = 0; i < count; ++i) {
        PropValue v;
        if (fromSPropValue(values[i], v) && v.id() != 0) bag[v.id()] = std::move(v);
    }
    return bag;
}

// Works in two passes: translated values leave the bag at once but wait in `moved` until the walk
// is over. New ids also lie at 0x8000 and up, so inserting them during the walk could overwrite a
// value still to be translated, or translate one twice. With 0x8000 going to 0x8001 and 0x8001 to
// 0x8000, the two values simply swap.
HRESULT mapNamedIds(PropBag& bag, NameMap* from, IMAPIProp* to, std::map<ULONG, ULONG>& cache) {
    std::vector<PropValue> moved;
    for (auto it = bag.begin(); it != bag.end();) {
        if (it->first < kFirstNamedId) {
            ++it;
            continue;
        }
        ULONG oldId = it->first;
        auto known = cache.find(oldId);
        if (known == cache.end()) {
            ULONG newId = 0;
            std::optional<PropName> name = from ? from->nameOf(oldId) : std::nullopt;
            if (name) {
                GUID g = guidFromBytes(name->guid);
                std::u16string text = name->name;
                // The structure only points at g and text, so both must stay alive until
                // GetIDsFromNames returns.
                MAPINAMEID id{&g, name->isString ? MNID_STRING : MNID_ID, {}};
                if (name->isString) id.Kind.lpwstrName = text.data();
                else id.Kind.lID = static_cast<LONG>(name->lid);
                MAPINAMEID* ids[] = {&id};
                SPropTagArray* tags = nullptr;
                HRESULT hr = to->GetIDsFromNames(1, ids, MAPI_CREATE, &tags);
                // Only a memory shortage ends the whole operation, and it leaves the bag half
                // translated. After another failure newId stays 0 and just this property is
                // dropped.
                if (hr == MAPI_E_NOT_ENOUGH_MEMORY) return hr;
                if (SUCCEEDED(hr) && tags && tags->cValues == 1 && PROP_TYPE(tags->aulPropTag[0]) != PT_ERROR)
                    newId = PROP_ID(tags->aulPropTag[0]);
                freeBuffer(tags);
            }
            // A zero is cached as well, so an id that could not be mapped is dropped from later
            // bags without asking the destination again.
            known = cache.emplace(oldId, newId).first;
        }
        if (known->second) {
            PropValue v = std::move(it->second);
            // Only the id half of the tag changes and the type stays: 0x8001001F mapped to id
            // 0x8005 becomes 0x8005001F.
            v.tag = PROP_TAG(v.type(), known->second);
            moved.push_back(std::move(v));
        }
        it = bag.erase(it);
    }
    for (PropValue& v : moved) bag[v.id()] = std::move(v);
    return S_OK;
}

// Both counters start one above the highest number found, so stored attachments 0 and 3 make the
// next one 4. Bags without a number are passed over, and with none at all counting starts at 0.
MessageBase::MessageBase(MsgContent content, std::shared_ptr<NameMap> names, int depth)
    : content_(std::move(content)), names_(std::move(names)), depth_(depth) {
    for (const PropBag& a : content_.attachments)
        if (auto it = a.find(PROP_ID(PR_ATTACH_NUM)); it != a.end())
            nextAttachNum_ = std::max(nextAttachNum_, static_cast<ULONG>(it->second.asLong()) + 1);
    for (const PropBag& r : content_.recipients)
        if (auto it = r.find(PROP_ID(PR_ROWID)); it != r.end())
            nextRowId_ = std::max(nextRowId_, static_cast<ULONG>(it->second.asLong()) + 1);
}

HRESULT MessageBase::readProps(PropBag& out) {
    out = content_.props;
    return S_OK;
}

// Values are set before ids are removed, so an id in both lists ends up removed. The change flags
// are raised by sets only and stay raised until syncBodyForSave clears them.
HRESULT MessageBase::writeProps(const std::vector<PropValue>& set, const std::vector<ULONG>& removeIds) {
    for (const PropValue& v : set) {
        content_.props[v.id()] = v;
        bodyChanged_ = bodyChanged_ || v.id() == PROP_ID(PR_BODY_W);
        rtfChanged_ = rtfChanged_ || v.id() == PROP_ID(PR_RTF_COMPRESSED);
        flagsSet_ = flagsSet_ || v.id() == PROP_ID(PR_MESSAGE_FLAGS);
    }
    for (ULONG id : removeIds) content_.props.erase(id);
    return S_OK;
}

// syncBody needs the body and RTF flags, so they are cleared only after it has run. flagsSet_ and
// recipientsChanged_ are cleared here too, so a save that depends on them must read them before
// this call.
void MessageBase::syncBodyForSave() {
    syncBody(content_.props, bodyChanged_, rtfChanged_, codePage());
    bodyChanged_ = rtfChanged_ = flagsSet_ = recipientsChanged_ = false;
}

// The number is written into the bag first, so the caller's bag need not carry it and later
// lookups by number will find it. An existing bag with that number is replaced as a whole, not
// merged; otherwise the attachment joins the list here for the first time.
void MessageBase::storeAttachment(ULONG num, PropBag props) {
    props[PROP_ID(PR_ATTACH_NUM)] = PropValue::ofLong(PR_ATTACH_NUM, static_cast<std::int32_t>(num));
    for (PropBag& a : content_.attachments) {
        auto it = a.find(PROP_ID(PR_ATTACH_NUM));
        if (it != a.end() && static_cast<ULONG>(it->second.asLong()) == num) {
            a = std::move(props);
            return;
        }
    }
    content_.attachments.push_back(std::move(props));
}

HRESULT MessageBase::GetAttachmentTable(ULONG /*flags*/, IMAPITable** table) {
    if (!table) return MAPI_E_INVALID_PARAMETER;
    // The rows are a copy because the loop below changes them, and content_ must keep the
    // attachment data.
    std::vector<PropBag> rows = content_.attachments;
    for (PropBag& r : rows) {
        // The size has to be taken before the data values are erased, or the row would report only
        // what is left.
        r[PROP_ID(PR_ATTACH_SIZE)] = PropValue::ofLong(PR_ATTACH_SIZE, attachmentSize(r));
        r.erase(PROP_ID(PR_ATTACH_DATA_BIN));  // contents are read through the attachment
        r.erase(PROP_ID(PR_ATTACH_DATA_OBJ));
    }
    *table = new TableImpl({PR_ATTACH_NUM, PR_INSTANCE_KEY, PR_ATTACH_METHOD, PR_ATTACH_LONG_FILENAME_W,
                            PR_ATTACH_FILENAME_W, PR_ATTACH_SIZE, PR_RENDERING_POSITION},
                           std::make_shared<BagRowSource>(std::move(rows)), codePage());
    return S_OK;
}

// Searches the stored attachments only, so one made by CreateAttach cannot be opened by number
// until storeAttachment has added it. On failure after the first check *attach is null.
HRESULT MessageBase::OpenAttach(ULONG attachNum, const IID* iface, ULONG /*flags*/, IAttach** attach) {
    if (!attach) return MAPI_E_INVALID_PARAMETER;
    *attach = nullptr;
    if (!ifaceAllowed(iface, {IID_IMAPIProp, IID_IAttachment})) return MAPI_E_INTERFACE_NOT_SUPPORTED;
    for (const PropBag& a : content_.attachments) {
        auto it = a.find(PROP_ID(PR_ATTACH_NUM));
        if (it != a.end() && static_cast<ULONG>(it->second.asLong()) == attachNum) {
            *attach = new AttachImpl(this, attachNum, a);
            return S_OK;
        }
    }
    return MAPI_E_NOT_FOUND;
}

// Hands out a number but adds nothing to content_. The number is used up even if the attachment is
// never saved, so the numbering can have gaps: if 4 is abandoned, the next attachment gets 5.
HRESULT MessageBase::CreateAttach(const IID* iface, ULONG /*flags*/, ULONG* attachNum, IAttach** attach) {
    if (!attach || !attachNum) return MAPI_E_INVALID_PARAMETER;
    *attach = nullptr;
    if (!ifaceAllowed(iface, {IID_IMAPIProp, IID_IAttachment})) return MAPI_E_INTERFACE_NOT_SUPPORTED;
    *attachNum = nextAttachNum_++;
    *attach = new AttachImpl(this, *attachNum, {});
    return S_OK;
}

// The columns are the union of the tags found in all recipients, after the row id and instance
// key. The set removes duplicates and sorts by tag; since a tag includes the type, one id stored
// with two types gives two columns.
HRESULT MessageBase::GetRecipientTable(ULONG /*flags*/, IMAPITable** table) {
    if (!table) return MAPI_E_INVALID_PARAMETER;
    std::set<ULONG> tags;
    for (const PropBag& r : content_.recipients)
        for (const auto& [id, v] : r) tags.insert(v.tag);
    std::vector<ULONG> columns{PR_ROWID, PR_INSTANCE_KEY};
    for (ULONG t : tags)
        if (t != PR_ROWID) columns.push_back(t);
    *table = new TableImpl(std::move(columns), std::make_shared<BagRowSource>(content_.recipients), codePage());
    return S_OK;
}

// Flags of 0 replace the list: it is cleared and each entry is then added. Otherwise add wins over
// the other flags, and remove wins over modify. Entries are applied one by one, so an error in a
// later entry leaves the earlier ones in effect. A modify or remove whose row id matches no
// recipient changes nothing and still succeeds.
HRESULT MessageBase::ModifyRecipients(ULONG flags, const ADRLIST* mods) {
    if (!mods) return MAPI_E_INVALID_PARAMETER;
    if (flags & ~(MODRECIP_ADD | MODRECIP_MODIFY | MODRECIP_REMOVE)) return MAPI_E_UNKNOWN_FLAGS;
    auto rowIdOf = [](const PropBag& b) -> std::optional<ULONG> {
        auto it = b.find(PROP_ID(PR_ROWID));
        if (it == b.end()) return std::nullopt;
        return static_cast<ULONG>(it->second.asLong());
    };
    recipientsChanged_ = true;
    if (flags == 0) content_.recipients.clear();
    for (ULONG i = 0; i < mods->cEntries; ++i) {
        const ADRENTRY& e = mods->aEntries[i];
        if (e.cValues && !e.rgPropVals) return MAPI_E_INVALID_PARAMETER;
        PropBag bag = arrayToBag(e.cValues, e.rgPropVals);
        if (flags == 0 || (flags & MODRECIP_ADD)) {
            // A row id supplied by the caller is overwritten. Numbers go on from nextRowId_ even
            // after the list was cleared, so old row ids are not handed out again.
            bag[PROP_ID(PR_ROWID)] = PropValue::ofLong(PR_ROWID, static_cast<std::int32_t>(nextRowId_++));
            content_.recipients.push_back(std::move(bag));
            continue;
        }
        std::optional<ULONG> id = rowIdOf(bag);
        if (!id) return MAPI_E_INVALID_PARAMETER;
        for (auto it = content_.recipients.begin(); it != content_.recipients.end(); ++it) {
            // A recipient without a row id yields an empty optional, which cannot equal the id
            // checked above.
            if (rowIdOf(*it) != id) continue;
            if (flags & MODRECIP_REMOVE) content_.recipients.erase(it);
            else *it = std::move(bag);
            // Leaving the loop is required, because erase has invalidated the iterator.
            break;
        }
    }
    return S_OK;
}

// Copies properties first, then recipients, then attachments, and does not save the destination. A
// failure in a later step leaves the earlier ones in place there. The destination pointer is cast
// without a query, so the caller must pass an IMessage.
HRESULT MessageBase::CopyTo(ULONG /*ciidExclude*/, const IID* /*rgiidExclude*/, const SPropTagArray* excludeProps,
                            ULONG_PTR /*uiParam*/, void* /*progress*/, const IID* iface, void* destination,
                            ULONG flags, SPropProblemArray** problems) {
    if (problems) *problems = nullptr;
    if (!destination) return MAPI_E_INVALID_PARAMETER;
    if (iface && !(*iface == IID_IMessage)) return MAPI_E_INTERFACE_NOT_SUPPORTED;
    if (flags & MAPI_MOVE) return MAPI_E_NO_SUPPORT;
    if (flags & ~(MAPI_MOVE | MAPI_NOREPLACE | MAPI_DIALOG | 0x4u /* MAPI_DECLINE_OK */)) return MAPI_E_UNKNOWN_FLAGS;
    auto* dest = static_cast<IMessage*>(destination);
    // Copying a message onto itself would make copyAttachments walk a list that grows with each
    // attachment it saves.
    if (dest == this) return MAPI_E_NO_ACCESS;

    std::vector<ULONG> skip;
    // Exclusions are compared by id alone, so the type in the caller's tag does not matter.
    for (ULONG tag : tagList(excludeProps)) skip.push_back(PROP_ID(tag));
    // The display lines describe the recipients and go only with them.
    for (ULONG tag : tagList(excludeProps))
        if (PROP_ID(tag) == PROP_ID(PR_MESSAGE_RECIPIENTS))
            for (ULONG d : {PR_DISPLAY_TO_W, PR_DISPLAY_CC_W, PR_DISPLAY_BCC_W}) skip.push_back(PROP_ID(d));
    auto excluded = [&skip](ULONG id) {
        for (ULONG s : skip)
            if (s == id) return true;
        return false;
    };
    // Named properties get the destination's ids for their names.
    std::map<ULONG, ULONG> named;
    PropBag all;
    HRESULT hr = snapshot(all);
    if (FAILED(hr)) return hr;
    // Exclusion comes before the translation because the caller's list uses this message's ids.
    for (auto it = all.begin(); it != all.end();) it = excluded(it->first) ? all.erase(it) : std::next(it);
    hr = mapNamedIds(all, names_.get(), dest, named);
    if (FAILED(hr)) return hr;
    // The bag now carries the destination's ids, so they can be compared directly with the
    // destination's property list. Before mapNamedIds the same number could stand for two
    // different names.
    if (flags & MAPI_NOREPLACE) {
        SPropTagArray* have = nullptr;
        if (SUCCEEDED(dest->GetPropList(0, &have)) && have) {
            for (ULONG i = 0; i < have->cValues; ++i) all.erase(PROP_ID(have->aulPropTag[i]));
            freeBuffer(have);
        }
    }
    ULONG n = 0;
    SPropValue* arr = nullptr;
    hr = bagToArray(all, {}, &n, &arr);
    if (FAILED(hr)) return hr;
    SPropProblemArray* probs = nullptr;
    hr = dest->SetProps(n, arr, &probs);
    freeBuffer(arr);
    if (FAILED(hr)) return hr;

    if (!excluded(PROP_ID(PR_MESSAGE_RECIPIENTS))) hr = copyRecipients(dest, named);
    if (SUCCEEDED(hr) && !excluded(PROP_ID(PR_MESSAGE_ATTACHMENTS))) hr = copyAttachments(dest, named);
    // The problem array from SetProps reaches the caller only when the whole copy succeeds;
    // otherwise it is freed here.
    if (FAILED(hr)) {
        freeBuffer(probs);
        return hr;
    }
    if (problems) *problems = probs;
    else freeBuffer(probs);
    return S_OK;
}

// Sends the recipients as one list with flags 0, which replaces those of the destination. With no
// recipients an empty list still goes out, in a block with room for one entry.
HRESULT MessageBase::copyRecipients(IMessage* dest, std::map<ULONG, ULONG>& named) {
    std::size_t count = content_.recipients.size();
    void* block = nullptr;
    HRESULT hr = allocateBuffer(static_cast<ULONG>(CbADRLIST(static_cast<ULONG>(count ? count : 1))), &block);
    if (FAILED(hr)) return hr;
    auto* list = static_cast<ADRLIST*>(block);
    list->cEntries = 0;
    for (const PropBag& r : content_.recipients) {
        PropBag bag = r;
        hr = mapNamedIds(bag, names_.get(), dest, named);
        if (FAILED(hr)) break;
        ADRENTRY& e = list->aEntries[list->cEntries];
        e.ulReserved1 = 0;
        // The row id is left out because the destination numbers its own rows.
        hr = bagToArray(bag, {PROP_ID(PR_ROWID)}, &e.cValues, &e.rgPropVals);
        if (FAILED(hr)) break;
        // Counted only once the entry is complete, so the cleanup below frees just the arrays that
        // exist: if the third entry fails, cEntries is 2 and entries 0 and 1 are freed. Each array
        // is a parent block of its own and does not go with the list.
        ++list->cEntries;
    }
    if (SUCCEEDED(hr)) hr = dest->ModifyRecipients(0, list);
    for (ULONG i = 0; i < list->cEntries; ++i) freeBuffer(list->aEntries[i].rgPropVals);
    freeBuffer(list);
    return hr;
}

// Each attachment is created, filled and saved before the next one starts, so a failure leaves the
// earlier ones in the destination. The destination assigns the numbers, which is why PR_ATTACH_NUM
// is not copied.
HRESULT MessageBase::copyAttachments(IMessage* dest, std::map<ULONG, ULONG>& named) {
    for (const PropBag& a : content_.attachments) {
        PropBag bag = a;
        HRESULT hr = mapNamedIds(bag, names_.get(), dest, named);
        if (FAILED(hr)) return hr;
        ULONG num = 0;
        IAttach* att = nullptr;
        hr = dest->CreateAttach(nullptr, 0, &num, &att);
        if (FAILED(hr)) return hr;
        ULONG an = 0;
        SPropValue* aarr = nullptr;
        hr = bagToArray(bag, {PROP_ID(PR_ATTACH_NUM)}, &an, &aarr);  // an embedded message goes below
        if (SUCCEEDED(hr)) hr = att->SetProps(an, aarr, nullptr);
        freeBuffer(aarr);
        if (SUCCEEDED(hr))
            if (const PropValue* embedded = embeddedData(a)) hr = copyEmbedded(*embedded, att);
        // The attachment is saved last, after any embedded message inside it, so that it includes
        // that message. Release then runs on success and failure alike.
        if (SUCCEEDED(hr)) hr = att->SaveChanges(KEEP_OPEN_READWRITE);
        att->Release();
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// Decodes the embedded bytes into a temporary message that uses the same name map, and lets its
// CopyTo fill the message opened in the destination attachment. That call recurses for deeper
// levels, each with a fresh id cache.
HRESULT MessageBase::copyEmbedded(const PropValue& embedded, IAttach* destAttach) {
    // The limit is tested before decoding and ends the recursion: a message at depth 31 can still
    // have its embedded message copied, one at depth 32 cannot.
    if (depth_ + 1 > kMaxEmbedDepth) return MAPI_E_CORRUPT_DATA;
    MsgContent inner;
    if (!decodeContent(embedded.data, inner)) return MAPI_E_CORRUPT_DATA;
    IUnknown* obj = nullptr;
    HRESULT hr = destAttach->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IMessage, 0, MAPI_CREATE | MAPI_MODIFY, &obj);
    if (FAILED(hr)) return hr;
    auto* destMsg = static_cast<IMessage*>(obj);
    auto* source = new EmbeddedMessage(nullptr, std::move(inner), names_, depth_ + 1);
    hr = source->CopyTo(0, nullptr, nullptr, 0, nullptr, &IID_IMessage, destMsg, 0, nullptr);
    source->Release();
    if (SUCCEEDED(hr)) hr = destMsg->SaveChanges(KEEP_OPEN_READWRITE);
    destMsg->Release();
    return hr;
}

} // namespace msgstore
