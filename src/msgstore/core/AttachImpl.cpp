/*
 * Edits a private copy of one attachment's properties and gives the whole copy to the parent
 * message on save. Until then reads and writes stay in the copy. An embedded message is decoded
 * from that copy into an object of its own and comes back through setEmbedded, so it must be saved
 * before the attachment is.
 */
#include "msgstore/core/AttachImpl.h"

#include "msgstore/core/EmbeddedMessage.h"

namespace msgstore {

using namespace mapi;

AttachImpl::AttachImpl(MessageBase* parent, ULONG num, PropBag props)
    : parent_(parent), num_(num), props_(std::move(props)) {
    parent_->AddRef();
    // computedProp answers the number from num_; a stored copy could disagree with it.
    props_.erase(PROP_ID(PR_ATTACH_NUM));
}

AttachImpl::~AttachImpl() { parent_->Release(); }

HRESULT AttachImpl::readProps(PropBag& out) {
    out = props_;
    return S_OK;
}

HRESULT AttachImpl::writeProps(const std::vector<PropValue>& set, const std::vector<ULONG>& removeIds) {
    // Sets run before removals, so an id in both lists ends up removed.
    for (const PropValue& v : set) props_[v.id()] = v;
    for (ULONG id : removeIds) props_.erase(id);
    return S_OK;
}

HRESULT AttachImpl::saveChanges(ULONG /*flags*/) {
    parent_->storeAttachment(num_, props_);
    return S_OK;
}

HRESULT AttachImpl::openMessageProperty(ULONG tag, ULONG flags, IUnknown** out) {
    if (PROP_ID(tag) != PROP_ID(PR_ATTACH_DATA_OBJ)) return MAPI_E_NOT_FOUND;
    int depth = parent_->depth() + 1;
    MsgContent content;
    // Creating starts from empty content and ignores an embedded message already there; the old
    // one stays until the new one is saved.
    if (flags & MAPI_CREATE) {
        if (depth > kMaxEmbedDepth) return MAPI_E_TOO_COMPLEX;
    } else {
        const PropValue* data = embeddedData(props_);
        if (!data) return MAPI_E_NOT_FOUND;
        if (depth > kMaxEmbedDepth || !decodeContent(data->data, content)) return MAPI_E_CORRUPT_DATA;
    }
    *out = static_cast<IMessage*>(new EmbeddedMessage(this, std::move(content), parent_->names(), depth));
    return S_OK;
}

std::vector<ULONG> AttachImpl::computedTags() { return {PR_ATTACH_NUM, PR_ATTACH_SIZE, PR_OBJECT_TYPE}; }

std::optional<PropValue> AttachImpl::computedProp(ULONG id) {
    if (id == PROP_ID(PR_ATTACH_NUM)) return PropValue::ofLong(PR_ATTACH_NUM, static_cast<std::int32_t>(num_));
    if (id == PROP_ID(PR_ATTACH_SIZE)) return PropValue::ofLong(PR_ATTACH_SIZE, attachmentSize(props_));
    if (id == PROP_ID(PR_OBJECT_TYPE)) return PropValue::ofLong(PR_OBJECT_TYPE, MAPI_ATTACH);
    return std::nullopt;
}

} // namespace msgstore
