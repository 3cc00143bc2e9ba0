/*
 * Turns a host name into an address by running one broadcast search and waiting for a matching
 * answer. The search thread hands its findings to a catcher, which keeps the first address whose
 * name matches and wakes the caller; the caller then stops the search and copies the address out.
 */
#include "net/HostDiscovery.h"

#include <condition_variable>
#include <mutex>

#include "common/log/DebugLog.h"
#include "platform/text/Utf.h"

namespace {

bool equalsAsciiNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    // Folds only A to Z, by adding 32 ('A' 65 becomes 'a' 97); a letter outside ASCII has to match
    // exactly.
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

class NameCatcher final : public IFoundHostSink {
public:
    explicit NameCatcher(std::u16string name) : name_(std::move(name)) {}
    HRESULT addFoundHost(std::u16string ip, std::u16string hostName) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // A filled ip_ settles the look-up, so a later server with the same name does not replace
        // the first.
        if (ip_.empty() && equalsAsciiNoCase(hostName, name_)) {
            ip_ = std::move(ip);
            found_.notify_all();
        }
        return S_OK;
    }
    bool waitFor(int ms, std::u16string& ip) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate also covers an answer that came before this wait began.
        if (!found_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !ip_.empty(); })) return false;
        ip = ip_;
        return true;
    }

private:
    std::u16string name_;
    std::mutex mutex_;
    std::condition_variable found_;
    std::u16string ip_;
};

} // namespace

HRESULT discoverHostAddress(const std::u16string& name, std::uint16_t port, std::u16string& ip, int waitMs,
                            HostfinderSeams seams) {
    constexpr const char16_t* kMethod = u" (discoverHostAddress)";
    if (name.empty()) return LOG_FAILED(kMethod, E_INVALIDARG);
    NameCatcher catcher(name);
    CHostfinder finder(&catcher, std::move(seams));
    RETURN_IF_FAILED(kMethod, finder.start(port));
    std::u16string found;
    const bool answered = catcher.waitFor(waitMs, found);
    finder.stop();
    if (!answered) return LOG_FAILED(kMethod, hresultFromWin32(win32::ERROR_BAD_NET_NAME));
    ip = found;
    return S_OK;
}
