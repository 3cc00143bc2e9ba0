#pragma once
// A message embedded in an attachment (attach method 5), opened with OpenProperty on the
// attachment's PR_ATTACH_DATA_OBJ. SaveChanges hands its content back to the attachment, which
// keeps it once the attachment itself is saved.
#include "msgstore/core/MessageBase.h"

namespace msgstore {

class AttachImpl;

class EmbeddedMessage final : public MessageBase {
public:
    // `parent` null: a read-only copy that cannot be saved.
    EmbeddedMessage(AttachImpl* parent, MsgContent content, std::shared_ptr<NameMap> names, int depth);
    ~EmbeddedMessage() override;

protected:
    HRESULT saveChanges(mapi::ULONG flags) override;
    std::vector<mapi::ULONG> computedTags() override;
    std::optional<PropValue> computedProp(mapi::ULONG id) override;

private:
    AttachImpl* parent_;
};

} // namespace msgstore
