/*
 * Saves a message that lives inside an attachment and answers its computed properties. A save
 * encodes the entire content into one property of the open attachment, so later edits need another
 * save. Each embedded message holds a reference on its attachment, which holds one on its own
 * message, so the outer objects stay alive while an inner one is open.
 */
#include "msgstore/core/EmbeddedMessage.h"

#include "msgstore/core/AttachImpl.h"

namespace msgstore {

using namespace mapi;

EmbeddedMessage::EmbeddedMessage(AttachImpl* parent, MsgContent content, std::shared_ptr<NameMap> names, int depth)
    : MessageBase(std::move(content), std::move(names), depth), parent_(parent) {
    if (parent_) parent_->AddRef();
}

EmbeddedMessage::~EmbeddedMessage() {
    if (parent_) parent_->Release();
}

HRESULT EmbeddedMessage::saveChanges(ULONG flags) {
    if (flags & ~(KEEP_OPEN_READONLY | KEEP_OPEN_READWRITE | FORCE_SAVE | MAPI_DEFERRED_ERRORS))
        return MAPI_E_UNKNOWN_FLAGS;
    if (!parent_) return MAPI_E_NO_ACCESS;
    // Must come before encoding, or the stored bytes would keep an outdated body.
    syncBodyForSave();
    parent_->setEmbedded(PropValue{PR_ATTACH_DATA_OBJ, encodeContent(content_)});
    return S_OK;
}

std::vector<ULONG> EmbeddedMessage::computedTags() { return {PR_OBJECT_TYPE, PR_HASATTACH, PR_MESSAGE_SIZE}; }

std::optional<PropValue> EmbeddedMessage::computedProp(ULONG id) {
    if (id == PROP_ID(PR_OBJECT_TYPE)) return PropValue::ofLong(PR_OBJECT_TYPE, MAPI_MESSAGE);
    if (id == PROP_ID(PR_HASATTACH)) return PropValue::ofBool(PR_HASATTACH, !content_.attachments.empty());
    if (id == PROP_ID(PR_MESSAGE_SIZE)) return PropValue::ofLong(PR_MESSAGE_SIZE, messageSize(content_));
    return std::nullopt;
}

} // namespace msgstore
