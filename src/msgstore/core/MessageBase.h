#pragma once
// A message held in memory while it is open: properties, recipients and attachments. The
// store's messages and the messages of message files both derive from it and differ only in
// what they compute and where SaveChanges writes.
#include <vector>

#include "msgstore/core/PropObject.h"

namespace msgstore {

struct MsgContent {
    PropBag props;
    std::vector<PropBag> recipients;   // each with PR_ROWID
    std::vector<PropBag> attachments;  // each with PR_ATTACH_NUM
};

class MessageBase : public PropObject<mapi::IMessage> {
public:
    explicit MessageBase(MsgContent content);

    HRESULT GetAttachmentTable(mapi::ULONG flags, mapi::IMAPITable** table) override;
    HRESULT OpenAttach(mapi::ULONG attachNum, const mapi::IID* iface, mapi::ULONG flags, mapi::IAttach** attach) override;
    HRESULT CreateAttach(const mapi::IID* iface, mapi::ULONG flags, mapi::ULONG* attachNum,
                         mapi::IAttach** attach) override;
    HRESULT GetRecipientTable(mapi::ULONG flags, mapi::IMAPITable** table) override;
    HRESULT ModifyRecipients(mapi::ULONG flags, const mapi::ADRLIST* mods) override;
    HRESULT CopyTo(mapi::ULONG ciidExclude, const mapi::IID* rgiidExclude, const mapi::SPropTagArray* excludeProps,
                   mapi::ULONG_PTR uiParam, void* progress, const mapi::IID* iface, void* destination,
                   mapi::ULONG flags, mapi::SPropProblemArray** problems) override;

    // Called by an attachment's SaveChanges.
    void storeAttachment(mapi::ULONG num, PropBag props);
    const MsgContent& content() const { return content_; }

protected:
    bool supports(const mapi::IID& iid) const override {
        return oneOf(iid, {mapi::IID_IMAPIProp, mapi::IID_IMessage});
    }
    HRESULT readProps(PropBag& out) override;
    HRESULT writeProps(const std::vector<PropValue>& set, const std::vector<mapi::ULONG>& removeIds) override;

    // Brings body and RTF in step and forgets what changed; derived saves call it first.
    void syncBodyForSave();

    MsgContent content_;
    bool bodyChanged_ = false;
    bool rtfChanged_ = false;
    mapi::ULONG nextAttachNum_ = 0;
    mapi::ULONG nextRowId_ = 0;
};

// The size an attachment reports: its data, or the sum of its values.
std::int32_t attachmentSize(const PropBag& props);
// The size of a message as the store reports it.
std::int32_t messageSize(const MsgContent& content);

// Allocates a property array holding every value of `bag` except the ids in `skip`.
mapi::SCODE bagToArray(const PropBag& bag, const std::vector<mapi::ULONG>& skipIds, mapi::ULONG* count,
                       mapi::SPropValue** out);
// Reads a caller's array into a bag (error and null values are left out).
PropBag arrayToBag(mapi::ULONG count, const mapi::SPropValue* values);

} // namespace msgstore
