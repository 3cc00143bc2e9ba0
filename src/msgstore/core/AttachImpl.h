/*
 * Puts storage and computed values behind the shared property interface for attachments. What an
 * attachment lacks itself, the name map and the code page, it asks of its message.
 */
#pragma once
// An open attachment: a copy of its properties that SaveChanges hands back to its message.
#include "msgstore/core/MessageBase.h"

namespace msgstore {

class AttachImpl final : public PropObject<mapi::IAttach> {
public:
    AttachImpl(MessageBase* parent, mapi::ULONG num, PropBag props);
    ~AttachImpl() override;

    // Called by the embedded message's SaveChanges.
    void setEmbedded(PropValue content) { props_[content.id()] = std::move(content); }

protected:
    bool supports(const mapi::IID& iid) const override {
        return oneOf(iid, {mapi::IID_IMAPIProp, mapi::IID_IAttachment});
    }
    HRESULT readProps(PropBag& out) override;
    HRESULT writeProps(const std::vector<PropValue>& set, const std::vector<mapi::ULONG>& removeIds) override;
    HRESULT saveChanges(mapi::ULONG flags) override;
    std::vector<mapi::ULONG> computedTags() override;
    std::optional<PropValue> computedProp(mapi::ULONG id) override;
    NameMap* nameMap() override { return parent_->names().get(); }
    // Worked out from the message's properties on each call, not remembered at opening.
    mapi::ULONG codePage() override { return messageCodePage(parent_->content().props); }
    HRESULT openMessageProperty(mapi::ULONG tag, mapi::ULONG flags, mapi::IUnknown** out) override;

private:
    // A counted reference, added in the constructor and released in the destructor, so the message
    // outlives its open attachments.
    MessageBase* parent_;
    mapi::ULONG num_;
    PropBag props_;
};

} // namespace msgstore
