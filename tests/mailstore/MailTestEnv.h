#pragma once
// Real mail profiles for the mail tests: HOME and XDG folders in a temp folder, the service's
// mail home inside it, profiles and stores made with the service's own tool, the debug log
// caught in a file, and the loaded service for its fault hooks.
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "msgstore/api/MapiCodes.h"
#include "msgstore/api/MapiTags.h"
#include "msgstore/api/MsgStoreLibrary.h"
#include "platform/text/Utf.h"
#include "support/TestEnv.h"
#include "support/TestText.h"

namespace mailtest {

using testenv::u16;
using testenv::u8;

class MailEnv {
public:
    MailEnv()
        : env_({{"DUVA_MAIL_HOME", home_.home() + "/mail"},
                {"DUVA_MSGSTORE_LIBRARY", testenv::binDir() + "/libDuvaMsgStore.so"},
                {"DUVA_MSGSTORE_FAULTS", std::nullopt},
                {"DUVA_DEBUGGER_OUTPUT", home_.home() + "/debug.log"}}) {}
    ~MailEnv() {
        if (service_) service_->MSClearFaults();
    }

    const std::string& home() const { return home_.home(); }

    // Runs the service's tool; its output without the last line feed.
    std::string tool(const std::vector<std::string>& args, int expectRc = 0) {
        std::string out, err;
        int rc = testenv::runProcess(testenv::binDir() + "/duvamsg", args, {}, &out, &err);
        EXPECT_EQ(rc, expectRc) << err;
        if (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

    // The lines the product logged so far.
    std::string debugLog() const {
        return testenv::exists(home_.home() + "/debug.log") ? testenv::readText(home_.home() + "/debug.log") : "";
    }

    // The service as the mail library loaded it (the same library), for its fault hooks.
    msgstore::MsgStoreLibrary& service() {
        if (!service_) {
            std::string error;
            service_ = msgstore::MsgStoreLibrary::load(&error);
            if (!service_) ADD_FAILURE() << error;
        }
        return *service_;
    }
    void fault(mapi::FaultKind kind, std::uint64_t arg, mapi::ULONG count, HRESULT code = 0) {
        service().MSSetFault(static_cast<mapi::ULONG>(kind), arg, count, code);
    }

    // A message without any subject in the folder with that entry id, sent at `sent` (file time).
    void addMessageWithoutSubject(const std::string& profileFolderId, std::uint64_t sent) {
        msgstore::MsgStoreLibrary& lib = service();
        mapi::MAPIINIT_0 init{0, 0};
        ASSERT_EQ(lib.MAPIInitialize(&init), S_OK);
        mapi::IMAPISession* session = nullptr;
        ASSERT_EQ(lib.MAPILogonEx(0, nullptr, nullptr, mapi::MAPI_USE_DEFAULT, &session), S_OK);
        std::vector<std::uint8_t> id = testenv::hexBytes(spaced(profileFolderId));
        mapi::ULONG type = 0;
        mapi::IUnknown* object = nullptr;
        ASSERT_EQ(session->OpenEntry(static_cast<mapi::ULONG>(id.size()), reinterpret_cast<const mapi::ENTRYID*>(id.data()),
                                     nullptr, mapi::MAPI_BEST_ACCESS, &type, &object),
                  S_OK);
        auto* folder = static_cast<mapi::IMAPIFolder*>(object);
        mapi::IMessage* message = nullptr;
        ASSERT_EQ(folder->CreateMessage(nullptr, 0, &message), S_OK);
        mapi::SPropValue values[2]{};
        values[0].ulPropTag = mapi::PR_MESSAGE_CLASS_W;
        values[0].Value.lpszW = const_cast<char16_t*>(u"IPM.Note");
        values[1].ulPropTag = mapi::PR_CLIENT_SUBMIT_TIME;
        values[1].Value.ft = mapi::FILETIME{static_cast<std::uint32_t>(sent), static_cast<std::uint32_t>(sent >> 32)};
        EXPECT_EQ(message->SetProps(2, values, nullptr), S_OK);
        EXPECT_EQ(message->SaveChanges(0), S_OK);
        message->Release();
        folder->Release();
        session->Release();
        lib.MAPIUninitialize();
    }

    // The object number inside an entry id (the fault hooks address objects by it).
    static std::uint64_t objectNumber(const std::string& hexEntryId) {
        std::vector<std::uint8_t> b = testenv::hexBytes(spaced(hexEntryId));
        std::uint64_t n = 0;
        for (int i = 7; i >= 0 && b.size() >= 28; --i) n = (n << 8) | b[20 + static_cast<std::size_t>(i)];
        return n;
    }

private:
    static std::string spaced(const std::string& hex) {
        std::string out;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += hex.substr(i, 2) + " ";
        return out;
    }

    testenv::ScopedHome home_;
    testenv::ScopedEnv env_;
    std::unique_ptr<msgstore::MsgStoreLibrary> service_;
};

// 100-ns ticks of a UTC time.
inline std::uint64_t fileTime(int y, int mo, int d, int h, int mi, int sec = 0) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = sec;
    return static_cast<std::uint64_t>(timegm(&tm) + 11644473600LL) * 10000000ull;
}

} // namespace mailtest
