#pragma once
// A message held in memory while it is open: properties, recipients and attachments. The
// store's messages and the messages of message files both derive from it and differ only in
// what they compute and where SaveChanges writes.
#include <map>
#include <memory>
#include <vector>

#include "msgstore/core/CodePage.h"
#include "msgstore/core/MsgContent.h"
#include "msgstore/core/PropObject.h"

namespace msgstore {

class MessageBase : public PropObject<mapi::IMessage> {
public:
    // `names` maps the named properties of the store or file the message belongs to; `depth`
    // counts the embedding levels above the message.
    MessageBase(MsgContent content, std::shared_ptr<NameMap> names, int depth = 0);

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
    const std::shared_ptr<NameMap>& names() const { return names_; }
    int depth() const { return depth_; }

protected:
    bool supports(const mapi::IID& iid) const override {
        return oneOf(iid, {mapi::IID_IMAPIProp, mapi::IID_IMessage});
    }
    HRESULT readProps(PropBag& out) override;
    HRESULT writeProps(const std::vector<PropValue>& set, const std::vector<mapi::ULONG>& removeIds) override;
    NameMap* nameMap() override { return names_.get(); }
    mapi::ULONG codePage() override { return messageCodePage(content_.props); }

    // Brings body and RTF in step and forgets what changed; derived saves call it first.
    void syncBodyForSave();

    HRESULT copyRecipients(mapi::IMessage* dest, std::map<mapi::ULONG, mapi::ULONG>& named);
    HRESULT copyAttachments(mapi::IMessage* dest, std::map<mapi::ULONG, mapi::ULONG>& named);
    HRESULT copyEmbedded(const PropValue& embedded, mapi::IAttach* destAttach);

    MsgContent content_;
    std::shared_ptr<NameMap> names_;
    int depth_ = 0;
    bool bodyChanged_ = false;
    bool rtfChanged_ = false;
    bool flagsSet_ = false;
    bool recipientsChanged_ = false;
    mapi::ULONG nextAttachNum_ = 0;
    mapi::ULONG nextRowId_ = 0;
};

// The size an attachment reports: its data, or the sum of its values.
std::int32_t attachmentSize(const PropBag& props);
// The size of a message as the store reports it.
std::int32_t messageSize(const MsgContent& content);

// Moves the named properties of `bag` from `from`'s ids to `to`'s (creating names there);
// properties whose name is unknown or cannot be mapped are left out. `cache` keeps mapped ids.
HRESULT mapNamedIds(PropBag& bag, NameMap* from, mapi::IMAPIProp* to, std::map<mapi::ULONG, mapi::ULONG>& cache);

// Allocates a property array holding every value of `bag` except the ids in `skip`.
mapi::SCODE bagToArray(const PropBag& bag, const std::vector<mapi::ULONG>& skipIds, mapi::ULONG* count,
                       mapi::SPropValue** out);
// Reads a caller's array into a bag (error and null values are left out).
PropBag arrayToBag(mapi::ULONG count, const mapi::SPropValue* values);

} // namespace msgstore
