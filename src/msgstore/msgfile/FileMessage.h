#pragma once
// A message on a structured storage (a message file). SaveChanges writes the message into the
// storage and, unless opened with IMSG_NO_ISTG_COMMIT, commits the storage.
#include "msgstore/core/MessageBase.h"
#include "msgstore/msgfile/StorageImpl.h"

namespace msgstore {

class FileMessage final : public MessageBase {
public:
    FileMessage(StorageImpl* storage, mapi::ULONG flags, MsgContent content, std::shared_ptr<MemoryNameMap> names);
    ~FileMessage() override;

    // Opens the message held by `storage` (an empty one for a new storage). What the reading
    // noticed is left in lastReadNotes().
    static HRESULT open(mapi::IStorage* storage, mapi::ULONG flags, mapi::IMessage** out);

protected:
    HRESULT saveChanges(mapi::ULONG flags) override;

private:
    StorageImpl* storage_;
    mapi::ULONG flags_;
    std::shared_ptr<MemoryNameMap> fileNames_;
};

} // namespace msgstore
