/*
 * Keeps a process-wide list of armed faults and tells the code that calls fire whether to fail
 * now. Faults come in through set, called directly or by the environment parser, and go when their
 * count runs out or clear is called. One mutex guards the list in set, clear and fire.
 */
#include "msgstore/core/Faults.h"

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "msgstore/api/MapiCodes.h"

namespace msgstore::faults {
namespace {

struct Fault {
    mapi::FaultKind kind;
    std::uint64_t arg;
    // How many more times this fault fires.
    mapi::ULONG left;
    HRESULT code;
};

std::mutex& lock() {
    static std::mutex m;
    return m;
}
// Call with lock() held.
std::vector<Fault>& armed() {
    static std::vector<Fault> v;
    return v;
}

HRESULT defaultCode(mapi::FaultKind kind) {
    switch (kind) {
    case mapi::FaultKind::Logon: return mapi::MAPI_E_LOGON_FAILED;
    case mapi::FaultKind::TableBusy: return mapi::MAPI_E_BUSY;
    case mapi::FaultKind::WaitNoSupport: return mapi::MAPI_E_NO_SUPPORT;
    case mapi::FaultKind::DeleteFolder: return mapi::MAPI_E_EXTENDED_ERROR;
    case mapi::FaultKind::OpenObject: return mapi::MAPI_E_CALL_FAILED;
    }
    return E_FAIL;
}

} // namespace

void set(mapi::FaultKind kind, std::uint64_t arg, mapi::ULONG count, HRESULT code) {
    std::lock_guard<std::mutex> g(lock());
    // A code of 0 selects the kind's default, so a fault cannot be armed to answer S_OK.
    armed().push_back(Fault{kind, arg, count, code ? code : defaultCode(kind)});
}

void clear() {
    std::lock_guard<std::mutex> g(lock());
    armed().clear();
}

bool fire(mapi::FaultKind kind, std::uint64_t arg, HRESULT& code) {
    std::lock_guard<std::mutex> g(lock());
    auto& v = armed();
    for (auto it = v.begin(); it != v.end(); ++it) {
        // Only OpenObject compares `arg`; the other kinds fire whatever it is. The earliest armed
        // match wins, so two faults of one kind are used up in turn.
        if (it->kind != kind || (kind == mapi::FaultKind::OpenObject && it->arg != arg)) continue;
        code = it->code;
        // With 2 left, this call and the next matching one fire, and the second removes the entry.
        // The erase invalidates `it`, hence the return straight after.
        if (--it->left == 0) v.erase(it);
        return true;
    }
    return false;
}

void loadFromEnvironment() {
    static std::once_flag once;
    std::call_once(once, [] {
        const char* env = std::getenv("DUVA_MSGSTORE_FAULTS");
        if (!env) return;
        std::string s(env);
        std::size_t start = 0;
        // start may equal the size, which yields an empty item that is skipped; the step after it
        // ends the loop.
        while (start <= s.size()) {
            std::size_t end = s.find(';', start);
            if (end == std::string::npos) end = s.size();
            std::string item = s.substr(start, end - start);
            start = end + 1;
            if (item.empty()) continue;
            mapi::ULONG count = 1;
            std::uint64_t arg = 0;
            // The count is cut off before the argument: "open@42:3" gives count 3, then arg 42,
            // and leaves "open" as the kind.
            if (auto c = item.find(':'); c != std::string::npos) {
                count = static_cast<mapi::ULONG>(std::strtoul(item.c_str() + c + 1, nullptr, 10));
                item.resize(c);
            }
            if (auto a = item.find('@'); a != std::string::npos) {
                arg = std::strtoull(item.c_str() + a + 1, nullptr, 10);
                item.resize(a);
            }
            mapi::FaultKind kind;
            if (item == "logon") kind = mapi::FaultKind::Logon;
            else if (item == "busy") kind = mapi::FaultKind::TableBusy;
            else if (item == "waitnosupport") kind = mapi::FaultKind::WaitNoSupport;
            else if (item == "deletefolder") kind = mapi::FaultKind::DeleteFolder;
            else if (item == "open") kind = mapi::FaultKind::OpenObject;
            else continue;
            // A count of 0, which strtoul also gives for text without a number, arms nothing.
            if (count) set(kind, arg, count, 0);
        }
    });
}

} // namespace msgstore::faults
