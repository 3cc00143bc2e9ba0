/*
 * Loads a stored message into memory and writes it back as a whole. Edits gather in content_, and
 * saveChanges settles the flags, display lines and body there before storing everything in one
 * transaction. The set displaySet_ links writeProps to saveChanges: it records which display lines
 * the caller wrote, so that a change of recipients does not discard them.
 */
#include "msgstore/store/StoreMessage.h"

#include "msgstore/store/StoreProps.h"

namespace msgstore {

using namespace mapi;

MsgContent StoreMessage::load(ProfileDb& db, std::uint64_t num) {
    MsgContent c;
    c.props = db.loadProps(num);
    c.recipients = db.loadParts(num, PartKind::Recipient);
    c.attachments = db.loadParts(num, PartKind::Attachment);
    return c;
}

std::vector<ULONG> StoreMessage::computedTags() { return messageComputedTags(); }

HRESULT StoreMessage::writeProps(const std::vector<PropValue>& set, const std::vector<ULONG>& removeIds) {
    // Noted by property id before the base class stores the values; saveChanges consults the set
    // when recipients have changed.
    for (const PropValue& v : set)
        if (v.id() == PROP_ID(PR_DISPLAY_TO_W) || v.id() == PROP_ID(PR_DISPLAY_CC_W) || v.id() == PROP_ID(PR_DISPLAY_BCC_W))
            displaySet_.insert(v.id());
    return MessageBase::writeProps(set, removeIds);
}

// Takes the lock itself, which is recursive, so a caller may already hold it. A database failure
// is reported as an absent value.
std::optional<PropValue> StoreMessage::computedProp(ULONG id) {
    try {
        std::lock_guard<std::recursive_mutex> g(ctx_.db->mutex);
        return messageComputed(ctx_, num_, parent_, &content_, id);
    } catch (const StoreError&) {
        return std::nullopt;
    }
}

HRESULT StoreMessage::readProps(PropBag& out) {
    MessageBase::readProps(out);
    // Display lines not given with the message come from its recipients.
    for (ULONG tag : {PR_DISPLAY_TO_W, PR_DISPLAY_CC_W, PR_DISPLAY_BCC_W})
        if (!out.count(PROP_ID(tag)))
            if (auto v = messageComputed(ctx_, num_, parent_, &content_, PROP_ID(tag))) out[PROP_ID(tag)] = std::move(*v);
    return S_OK;
}

HRESULT StoreMessage::saveChanges(ULONG flags) {
    if (flags & ~(KEEP_OPEN_READONLY | KEEP_OPEN_READWRITE | FORCE_SAVE | MAPI_DEFERRED_ERRORS))
        return MAPI_E_UNKNOWN_FLAGS;
    // Flags given with the message are kept as given (an imported file says what they are);
    // otherwise a new message starts read and unsent and the attachment bit follows the
    // attachments.
    if (!flagsSet_) {
        auto flagsIt = content_.props.find(PROP_ID(PR_MESSAGE_FLAGS));
        ULONG msgFlags = flagsIt != content_.props.end() ? static_cast<ULONG>(flagsIt->second.asLong())
                                                         : (MSGFLAG_READ | MSGFLAG_UNSENT);
        // Only the attachment bit is recomputed; the other bits stay. A new message with one
        // attachment gets READ 0x1, UNSENT 0x8 and HASATTACH 0x10, together 0x19.
        msgFlags = content_.attachments.empty() ? (msgFlags & ~MSGFLAG_HASATTACH) : (msgFlags | MSGFLAG_HASATTACH);
        content_.props[PROP_ID(PR_MESSAGE_FLAGS)] =
            PropValue::ofLong(PR_MESSAGE_FLAGS, static_cast<std::int32_t>(msgFlags));
    }
    // Display lines kept from before no longer match recipients that changed since.
    if (recipientsChanged_)
        for (ULONG tag : {PR_DISPLAY_TO_W, PR_DISPLAY_CC_W, PR_DISPLAY_BCC_W})
            if (!displaySet_.count(PROP_ID(tag))) content_.props.erase(PROP_ID(tag));
    displaySet_.clear();
    // Must come before the transaction, which stores content_ and measures its size.
    syncBodyForSave();
    return guarded(*ctx_.db, [&]() -> HRESULT {
        ProfileDb& db = *ctx_.db;
        // The write lock is taken before the existence checks, so no other writer can remove the
        // folder or message between check and write. An early return rolls back.
        Txn t(db.db(), true);
        // Number 0 marks a message that has not been stored yet.
        if (num_ == 0) {
            std::optional<ObjectRow> folder = db.object(parent_);
            if (!folder || folder->type != MAPI_FOLDER) return MAPI_E_OBJECT_DELETED;
            std::uint64_t num = db.insertObject(ctx_.store.id, MAPI_MESSAGE, parent_, 0, false, u"");
            db.replaceProps(num, content_.props);
            db.replaceParts(num, PartKind::Recipient, content_.recipients);
            db.replaceParts(num, PartKind::Attachment, content_.attachments);
            db.setSize(num, messageSize(content_));
            t.commit();
            // Assigned only after the commit: if the save fails, the number stays 0 and the next
            // save inserts again rather than updating a row that was rolled back.
            num_ = num;
            return S_OK;
        }
        // The message may have been deleted since it was opened; it is not created anew.
        if (!db.object(num_)) return MAPI_E_OBJECT_DELETED;
        db.replaceProps(num_, content_.props);
        db.replaceParts(num_, PartKind::Recipient, content_.recipients);
        db.replaceParts(num_, PartKind::Attachment, content_.attachments);
        db.setSize(num_, messageSize(content_));
        t.commit();
        return S_OK;
    });
}

} // namespace msgstore
