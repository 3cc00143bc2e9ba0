#pragma once
// The debug logger shared by the programs and both libraries. One copy lives in the process
// (libDuvaCommon), so all of them append to one log file. Settings come from "LogSettings.ini"
// beside the program (in the machine-wide folder once installed), read once per process.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/error/HResult.h"
#include "platform/text/Format.h"

#include "common/Export.h"

enum : std::int32_t { DBG_LOG_ERR = 0, DBG_LOG_WRN = 1, DBG_LOG_TRC = 2, DBG_LOG_INF = 3 };

struct _DEBUG_LOG_SITE {
    const char* sourceFile;   // as compiled, relative to the project folder
    std::int32_t line;
    const char16_t* method;   // " (CClass::method)" or " (function)"
    const char16_t* module;   // empty in every deliverable
    std::int32_t level;       // DBG_LOG_ERR .. DBG_LOG_INF
};

// Returns the number of characters handed to the destination, 0 when nothing was written.
DUVA_EXPORT int writeDebugLogArgs(const _DEBUG_LOG_SITE& site, std::u16string_view format,
                                  std::initializer_list<platform::FormatArg> args);

template <class... A>
int writeDebugLog(const _DEBUG_LOG_SITE& site, std::u16string_view format, const A&... args) {
    return writeDebugLogArgs(site, format, {platform::FormatArg(args)...});
}

#define DUVA_LOG_SITE(level, method) (_DEBUG_LOG_SITE{__FILE__, __LINE__, method, u"", level})
#define DUVA_LOG(level, method, ...) ::writeDebugLog(DUVA_LOG_SITE(level, method), __VA_ARGS__)
#define LOG_ERR(method, ...) DUVA_LOG(DBG_LOG_ERR, method, __VA_ARGS__)
#define LOG_WRN(method, ...) DUVA_LOG(DBG_LOG_WRN, method, __VA_ARGS__)
#define LOG_TRC(method, ...) DUVA_LOG(DBG_LOG_TRC, method, __VA_ARGS__)
#define LOG_INF(method, ...) DUVA_LOG(DBG_LOG_INF, method, __VA_ARGS__)

// The failure line every layer writes where a code is detected or passed on:
// "Error Code: %x" at ERR, with the site's file, line and method. Evaluates to the code.
inline HRESULT logFailureAt(const _DEBUG_LOG_SITE& site, HRESULT hr) {
    writeDebugLog(site, u"Error Code: %x", static_cast<unsigned>(hr));
    return hr;
}
#define LOG_FAILED(method, hr) ::logFailureAt(DUVA_LOG_SITE(DBG_LOG_ERR, method), (hr))

// The same line only when the code is a failure; evaluates to the code either way, for a call
// whose result is passed on as it stands.
inline HRESULT logIfFailedAt(const _DEBUG_LOG_SITE& site, HRESULT hr) {
    return FAILED(hr) ? logFailureAt(site, hr) : hr;
}
#define LOG_IF_FAILED(method, expr) ::logIfFailedAt(DUVA_LOG_SITE(DBG_LOG_ERR, method), (expr))

// Logs a failed code as above and returns it from the calling function.
#define RETURN_IF_FAILED(method, expr)                     \
    do {                                                   \
        const HRESULT duvaHr_ = (expr);                    \
        if (FAILED(duvaHr_)) return LOG_FAILED(method, duvaHr_); \
    } while (false)
