// A second process for the multi-process tests: loads the service like the mail library does
// and saves N messages into the default profile's Inbox, printing each new entry id.
// usage: msgstore_test_writer COUNT TAG
#include <cstdio>
#include <cstdlib>
#include <string>

#include "msgstore/api/MapiCodes.h"
#include "msgstore/api/MapiTags.h"
#include "msgstore/api/MsgStoreLibrary.h"

using namespace mapi;

namespace {

// Returns the exit code 1, so that main can report and leave in one statement. A wrong number of
// arguments gives 2 instead.
int fail(const char* what, HRESULT hr) {
    std::fprintf(stderr, "%s failed: 0x%08X\n", what, static_cast<unsigned>(hr));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    // Text that is not a number gives 0, and the process then saves nothing.
    int count = std::atoi(argv[1]);
    std::string tag = argv[2];
    std::string err;
    auto lib = msgstore::MsgStoreLibrary::load(&err);
    if (!lib) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return 1;
    }
    MAPIINIT_0 init{0, MAPI_MULTITHREAD_NOTIFICATIONS};
    if (HRESULT hr = lib->MAPIInitialize(&init); FAILED(hr)) return fail("initialize", hr);
    IMAPISession* session = nullptr;
    // With no profile name given, MAPI_USE_DEFAULT selects the default profile.
    if (HRESULT hr = lib->MAPILogonEx(0, nullptr, nullptr, MAPI_USE_DEFAULT | MAPI_PASSWORD_UI, &session); FAILED(hr))
        return fail("logon", hr);
    IMAPITable* stores = nullptr;
    session->GetMsgStoresTable(0, &stores);
    SizedSPropTagArray<1> cols;
    cols.aulPropTag[0] = PR_ENTRYID;
    stores->SetColumns(cols.get(), 0);
    SRowSet* rows = nullptr;
    // One row is enough, as the first store listed is the default one. The id is the only column,
    // so it sits at index 0.
    stores->QueryRows(1, 0, &rows);
    IMsgStore* store = nullptr;
    HRESULT hr = session->OpenMsgStore(0, rows->aRow[0].lpProps[0].Value.bin.cb,
                                       reinterpret_cast<ENTRYID*>(rows->aRow[0].lpProps[0].Value.bin.lpb), nullptr,
                                       MAPI_BEST_ACCESS, &store);
    // The entry id lies inside these rows, so they can be freed only after the store was opened
    // with it. The result is checked afterwards, which frees them on failure too.
    lib->FreeProws(rows);
    stores->Release();
    if (FAILED(hr)) return fail("open store", hr);
    ULONG cb = 0;
    ENTRYID* inboxId = nullptr;
    if (FAILED(hr = store->GetReceiveFolder(u"IPM.Note", MAPI_UNICODE, &cb, &inboxId, nullptr)))
        return fail("receive folder", hr);
    ULONG type = 0;
    IUnknown* obj = nullptr;
    hr = store->OpenEntry(cb, inboxId, nullptr, MAPI_BEST_ACCESS, &type, &obj);
    // Freed before the check for the same reason: both outcomes pass through here.
    lib->MAPIFreeBuffer(inboxId);
    if (FAILED(hr)) return fail("open inbox", hr);
    auto* inbox = static_cast<IMAPIFolder*>(obj);
    for (int i = 0; i < count; ++i) {
        IMessage* m = nullptr;
        if (FAILED(hr = inbox->CreateMessage(nullptr, 0, &m))) return fail("create", hr);
        std::u16string subject;
        // Widens byte by byte, which suits ASCII tags: the tag w gives w-0, w-1 and so on.
        for (char c : tag + "-" + std::to_string(i)) subject.push_back(static_cast<char16_t>(c));
        SPropValue v{};
        v.ulPropTag = PR_SUBJECT_W;
        // Points into the local string, which must stay unchanged until SetProps returns.
        v.Value.lpszW = subject.data();
        if (FAILED(hr = m->SetProps(1, &v, nullptr))) return fail("set", hr);
        // Keeps the message open after saving, so that its entry id can be read from the same
        // object.
        if (FAILED(hr = m->SaveChanges(KEEP_OPEN_READWRITE))) return fail("save", hr);
        SizedSPropTagArray<1> idTag;
        idTag.aulPropTag[0] = PR_ENTRYID;
        ULONG n = 0;
        SPropValue* id = nullptr;
        m->GetProps(idTag.get(), 0, &n, &id);
        // Two digits per byte and one id per line, so a 28-byte id prints as 56 characters.
        for (ULONG k = 0; k < id[0].Value.bin.cb; ++k) std::printf("%02X", id[0].Value.bin.lpb[k]);
        std::printf("\n");
        lib->MAPIFreeBuffer(id);
        m->Release();
    }
    inbox->Release();
    store->Release();
    // The folder and the store are released before the logoff, and the library is shut down last,
    // after the session is gone.
    session->Logoff(0, MAPI_LOGOFF_UI, 0);
    session->Release();
    lib->MAPIUninitialize();
    return 0;
}
