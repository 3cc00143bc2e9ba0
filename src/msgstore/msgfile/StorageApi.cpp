/*
 * Creates and opens compound files as StorageImpl objects and passes storages on for setting a
 * class id or opening a message. A message takes two steps: a storage from createStorage or
 * openStorage, then openMessageOnStorage with it. Both storage functions set the result to null
 * before their other checks, so a later failure leaves null there. Opening also resets this
 * thread's read notes and leaves the reason there if the file cannot be read.
 */
#include "msgstore/msgfile/StorageApi.h"

#include <cstdlib>
#include <sys/stat.h>

#include "msgstore/api/MapiCodes.h"
#include "msgstore/msgfile/CompoundFile.h"
#include "msgstore/msgfile/FileMessage.h"
#include "msgstore/msgfile/ReadNotes.h"
#include "msgstore/msgfile/StorageImpl.h"
#include "platform/text/Utf.h"

namespace msgstore {

using namespace mapi;

namespace {

// The allocator lives for the whole process; references are counted but never free it.
class DefaultMalloc final : public IMalloc {
public:
    HRESULT QueryInterface(const IID& iid, void** out) override {
        if (!out) return MAPI_E_INVALID_PARAMETER;
        if (!(iid == IID_IUnknown) && !(iid == IID_IMalloc)) {
            *out = nullptr;
            return MAPI_E_INTERFACE_NOT_SUPPORTED;
        }
        *out = this;
        return S_OK;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    // malloc(0) may return null, which a caller would take for lack of memory, so at least one
    // byte is requested.
    void* Alloc(std::size_t cb) override { return std::malloc(cb ? cb : 1); }
    // A size of 0 could make realloc free the block, so it is raised to 1 here too.
    void* Realloc(void* pv, std::size_t cb) override { return std::realloc(pv, cb ? cb : 1); }
    void Free(void* pv) override { std::free(pv); }
};

// The path must be non-null and end in a zero unit, since the view finds its length by scanning.
std::string utf8Path(const char16_t* path) { return platform::toUtf8(std::u16string_view(path)); }

} // namespace

IMalloc* defaultMalloc() {
    static DefaultMalloc instance;
    return &instance;
}

HRESULT createStorage(const char16_t* path, ULONG mode, ULONG format, const STGOPTIONS* options, const IID* iid,
                      void** out) {
    if (!out) return STG_E_INVALIDPARAMETER;
    *out = nullptr;
    if (!path || !path[0]) return STG_E_INVALIDPARAMETER;
    if (iid && !(*iid == IID_IStorage) && !(*iid == IID_IUnknown)) return MAPI_E_INTERFACE_NOT_SUPPORTED;
    if (format != STGFMT_DOCFILE && format != STGFMT_STORAGE) return STG_E_INVALIDPARAMETER;
    if (!(mode & (STGM_WRITE | STGM_READWRITE))) return STG_E_INVALIDFLAG;
    std::uint32_t sector = 512;
    if (options) {
        if (options->ulSectorSize != 512 && options->ulSectorSize != 4096) return STG_E_INVALIDPARAMETER;
        sector = options->ulSectorSize;
    }
    std::string p = utf8Path(path);
    struct stat st {};
    // Without STGM_CREATE an existing path is left untouched; with it, the write below replaces
    // the file by an empty one.
    if (!(mode & STGM_CREATE) && ::stat(p.c_str(), &st) == 0) return makeHResult(0x80030050u);  // STG_E_FILEALREADYEXISTS
    // The file exists from now on, empty until the first commit.
    StorageNode empty;
    HRESULT hr = writeCompoundFile(p, empty, sector);
    if (FAILED(hr)) return hr;
    *out = static_cast<IStorage*>(new StorageImpl(p, mode, sector, StorageNode{}));
    return S_OK;
}

HRESULT openStorage(const char16_t* path, ULONG mode, IStorage** out) {
    if (!out) return STG_E_INVALIDPARAMETER;
    *out = nullptr;
    if (!path || !path[0]) return STG_E_INVALIDPARAMETER;
    std::string p = utf8Path(path);
    StorageNode root;
    ReadNotes& notes = lastReadNotes();
    // Clears what an earlier read on this thread left, so the test for an empty error below
    // concerns this file alone.
    notes.clear();
    HRESULT hr = readCompoundFilePath(p, root, &notes.error);
    if (FAILED(hr)) {
        if (notes.error.empty()) notes.error = "cannot read " + p;
        return hr;
    }
    // Keep the sector size the file has.
    std::uint32_t sector = 512;
    if (FILE* f = std::fopen(p.c_str(), "rb")) {
        unsigned char h[0x20];
        // The byte at 0x1E is the sector size as a power of two: 12 means 4096. If the header
        // cannot be read again, 512 stays.
        if (std::fread(h, 1, sizeof h, f) == sizeof h && h[0x1E] == 12) sector = 4096;
        std::fclose(f);
    }
    auto* storage = new StorageImpl(p, mode, sector, std::move(root));
    storage->setFromFile();
    *out = storage;
    return S_OK;
}

HRESULT writeClass(IStorage* storage, const CLSID* clsid) {
    if (!storage || !clsid) return STG_E_INVALIDPARAMETER;
    return storage->SetClass(*clsid);
}

HRESULT openMessageOnStorage(IStorage* storage, ULONG flags, IMessage** out) {
    if (!storage || !out) return MAPI_E_INVALID_PARAMETER;
    return FileMessage::open(storage, flags, out);
}

} // namespace msgstore
