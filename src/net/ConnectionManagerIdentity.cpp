// The client's identity file "User.hst": the tag "DVUGUID" and a GUID, as an archive stream.
#include <cerrno>
#include <sys/random.h>

#include "common/archive/Archive.h"
#include "common/archive/ArchiveEncoding.h"
#include "common/archive/ArchiveFile.h"
#include "common/archive/AtomicArchiveFile.h"
#include "common/log/DebugLog.h"
#include "net/ConnectionManager.h"
#include "platform/error/Win32Error.h"

namespace {

constexpr const char16_t* kTag = u"DVUGUID";

// A random GUID of version 4 (RFC 4122 variant).
HRESULT newGuid(GUID& guid) {
    std::uint8_t b[16];
    std::size_t got = 0;
    while (got < sizeof b) {
        ssize_t n = ::getrandom(b + got, sizeof b - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return platform::hresultFromErrno(errno);
        }
        got += static_cast<std::size_t>(n);
    }
    guid.Data1 = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                 static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    guid.Data2 = static_cast<std::uint16_t>(b[4] | b[5] << 8);
    guid.Data3 = static_cast<std::uint16_t>(((b[6] | b[7] << 8) & 0x0FFF) | 0x4000);
    for (int i = 0; i < 8; ++i) guid.Data4[i] = b[8 + i];
    guid.Data4[0] = static_cast<std::uint8_t>((guid.Data4[0] & 0x3F) | 0x80);
    return S_OK;
}

} // namespace

HRESULT CConnectionManager::saveHostGuid(const std::u16string& path, GUID& guid) {
    constexpr const char16_t* kMethod = u" (CConnectionManager::saveHostGuid)";
    GUID fresh;
    RETURN_IF_FAILED(kMethod, newGuid(fresh));
    CAtomicArchiveFile file;
    if (FAILED(file.open(path, 0600))) return LOG_FAILED(kMethod, E_FAIL);
    try {
        CArchive ar(file, CArchive::store);
        archiveWriteString(ar, kTag);
        archiveWriteGuid(ar, fresh);
        ar.Close();
        file.commit();
    } catch (const CArchiveException& e) {
        return LOG_FAILED(kMethod, e.hresult());
    }
    guid = fresh;
    return S_OK;
}

HRESULT CConnectionManager::loadHostGuid(const std::u16string& path, GUID& guid) {
    constexpr const char16_t* kMethod = u" (CConnectionManager::loadHostGuid)";
    CArchiveFile file;
    if (FAILED(file.openRead(path))) return LOG_FAILED(kMethod, E_FAIL);
    try {
        CArchive ar(file, CArchive::load);
        std::u16string tag;
        archiveReadString(ar, tag);
        if (tag == kTag) {
            GUID read;
            archiveReadGuid(ar, read);
            guid = read;
            return S_OK;
        }
    } catch (const CArchiveException& e) {
        // A file cut before the end of its GUID names nobody: it gets a new identity, as a
        // file with another tag does. Any other failure to read it is reported.
        if (e.cause() != CArchiveException::Cause::endOfFile) return LOG_FAILED(kMethod, e.hresult());
    }
    // The new file replaces the old one in one rename.
    file.close();
    RETURN_IF_FAILED(kMethod, saveHostGuid(path, guid));
    return S_OK;
}
