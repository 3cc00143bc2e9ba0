#include "msgstore/msgfile/FileMessage.h"

#include "msgstore/msgfile/MsgCodec.h"

namespace msgstore {

using namespace mapi;

FileMessage::FileMessage(StorageImpl* storage, ULONG flags, MsgContent content, std::shared_ptr<MemoryNameMap> names)
    : MessageBase(std::move(content), names), storage_(storage), flags_(flags), fileNames_(std::move(names)) {
    storage_->AddRef();
}

FileMessage::~FileMessage() { storage_->Release(); }

HRESULT FileMessage::open(IStorage* storage, ULONG flags, IMessage** out) {
    if (!out) return MAPI_E_INVALID_PARAMETER;
    *out = nullptr;
    auto* impl = dynamic_cast<StorageImpl*>(storage);
    if (!impl) return MAPI_E_INVALID_PARAMETER;
    MsgContent content;
    auto names = std::make_shared<MemoryNameMap>();
    ReadNotes& notes = lastReadNotes();
    notes.clear();
    if (impl->root().find("__properties_version1.0")) {
        HRESULT hr = decodeMessage(impl->root(), content, *names, notes);
        if (FAILED(hr)) return hr;
    } else if (impl->fromFile()) {
        // A compound file that holds no message (another kind of document).
        notes.fail("message: no __properties_version1.0 stream");
        return MAPI_E_CORRUPT_DATA;
    }
    *out = new FileMessage(impl, flags, std::move(content), std::move(names));
    return S_OK;
}

HRESULT FileMessage::saveChanges(ULONG flags) {
    if (flags & ~(KEEP_OPEN_READONLY | KEEP_OPEN_READWRITE | FORCE_SAVE | MAPI_DEFERRED_ERRORS))
        return MAPI_E_UNKNOWN_FLAGS;
    // A file that carries only the RTF body still gets its plain text, for readers that
    // do not read RTF.
    syncBodyForSave();
    encodeMessage(content_, *fileNames_, storage_->root());
    if (flags_ & IMSG_NO_ISTG_COMMIT) return S_OK;
    return storage_->Commit(0);
}

} // namespace msgstore
