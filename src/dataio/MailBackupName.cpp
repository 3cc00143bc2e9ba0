/*
 * Reserves unused file names for saved messages and turns mail names into single path components;
 * a name counts as free only once its file has been created, so the numbers in it need not be
 * unique.
 */
#include "dataio/MailBackupName.h"

#include <ctime>
#include <mutex>
#include <random>

#include "platform/fs/FileOps.h"
#include "platform/path/Path.h"
#include "platform/text/Format.h"

namespace {

// Seeded once per process, not from the clock: two calls in one tick draw different numbers.
int draw() {
    static std::mutex m;
    static std::mt19937 generator{std::random_device{}()};
    std::lock_guard<std::mutex> g(m);
    return static_cast<int>(generator() % 32768u);
}

std::int32_t tickCount() {
    struct timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    const long long ms = static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    // Keeps the low 32 bits: from 2147483648 ms, about 24.8 days, the number is negative and the
    // name starts with a minus sign.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms));
}

constexpr HRESULT kNameTaken = hresultFromWin32(win32::ERROR_FILE_EXISTS);
constexpr int kMaxDraws = 1000;

} // namespace

HRESULT reserveMailBackupName(std::u16string_view folder, std::u16string& base) {
    // Starts as "taken" so that the loop is entered; any other failure ends it at once, and after
    // 1000 taken names the caller gets kNameTaken.
    HRESULT hr = kNameTaken;
    for (int i = 0; i < kMaxDraws && hr == kNameTaken; ++i) {
        const std::u16string name = platform::format(u"%d%d%d", tickCount(),
                                                     static_cast<std::int32_t>(std::time(nullptr)), draw());
        const std::u16string candidate = platform::path::join(folder, name);
        platform::fs::UniqueFd fd;
        hr = platform::fs::openFile(candidate + u".msg", false, true, platform::fs::OpenDisposition::CreateNew, fd);
        if (SUCCEEDED(hr)) base = candidate;
    }
    return hr;
}

std::u16string mailNameAsPathComponent(std::u16string_view name) {
    // A bare "%" cannot clash with another name, because a real "%" is written as "%25": "a/b%"
    // gives "a%2Fb%25".
    if (name.empty()) return u"%";
    if (name == u".") return u"%2E";
    if (name == u"..") return u"%2E%2E";
    std::u16string out;
    out.reserve(name.size());
    for (char16_t c : name) {
        if (c == u'/') out += u"%2F";
        else if (c == u'%') out += u"%25";
        else if (c == 0) out += u"%00";
        else out += c;
    }
    return out;
}
