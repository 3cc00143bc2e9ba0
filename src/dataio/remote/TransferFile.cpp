/*
 * Picks a random message file name in the settings folder and unlinks that file on destruction.
 */
#include "dataio/remote/TransferFile.h"

#include <cstdio>
#include <sys/random.h>
#include <unistd.h>

#include "common/settings/SettingsPath.h"
#include "platform/path/Path.h"
#include "platform/text/Utf.h"

CTransferFile::~CTransferFile() {
    // An empty base means prepare never succeeded; unlinking then would hit a plain ".msg" in the
    // working directory.
    if (!base_.empty()) ::unlink(platform::toUtf8(file()).c_str());
}

HRESULT CTransferFile::prepare() {
    std::u16string settings;
    HRESULT hr = getDuvaSettingsPath(settings);
    if (FAILED(hr)) return hr;
    unsigned char rnd[8] = {};
    if (::getrandom(rnd, sizeof rnd, 0) != static_cast<ssize_t>(sizeof rnd)) return E_FAIL;
    char name[32];
    // Eight bytes give 16 hex digits, so 22 characters with the terminator fit in 32.
    std::snprintf(name, sizeof name, "Temp-%02x%02x%02x%02x%02x%02x%02x%02x", rnd[0], rnd[1], rnd[2], rnd[3], rnd[4],
                  rnd[5], rnd[6], rnd[7]);
    base_ = platform::path::join(settings, platform::fromUtf8(name));
    return S_OK;
}
