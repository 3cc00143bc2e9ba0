/*
 * Keeps one configuration record in memory and moves it to and from its file. A load reads the
 * file through Serialize() into record_, or takes loadedRecord_ when the file's stamp is
 * unchanged; a save replaces record_ and then writes the file with one possible retry. The
 * start-at-logon entry is written from record_, so a caller loads or saves before saveAutoRun().
 * The constructor runs initialize(), and without the path it sets both loading and saving fail
 * with E_FAIL.
 */
#include "server/core/ConfigMgr.h"

#include <cerrno>
#include <sys/stat.h>

#include "common/ResultCodes.h"
#include "common/archive/ArchiveEncoding.h"
#include "common/archive/ArchiveFile.h"
#include "common/archive/AtomicArchiveFile.h"
#include "common/log/DebugLog.h"
#include "common/settings/SettingsPath.h"
#include "platform/error/Win32Error.h"
#include "platform/folders/KnownFolders.h"
#include "platform/path/Path.h"
#include "platform/text/Utf.h"
#include "server/core/AutoStartEntry.h"

namespace {

constexpr const char16_t* kFolder = u"Config";
constexpr const char16_t* kFile = u"Config.dvu";
constexpr const char16_t* kBadSuffix = u".bad";
constexpr std::u16string_view kAutoRunArgument = u"/a";

// The record from the stream, all or nothing. A count is only a promise: items are read one
// by one and every text must end its line, so a count the file cannot back costs nothing but
// the read that runs out.
_DUVA_SERVER_CONFIG readRecord(CArchive& ar) {
    std::u16string header;
    archiveReadLine(ar, header);
    // Thrown as a bare HRESULT rather than an archive exception, which is why loadConfig() has a
    // second catch. Nothing after the header has been parsed by then.
    if (header != CConfigMgr::kHeader) throw E_SERVER_CONFIG_FILE;
    _DUVA_SERVER_CONFIG config;
    ar >> config.shareMail;
    std::uint32_t count = 0;
    ar >> count;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::u16string folder;
        archiveReadLine(ar, folder);
        config.shareFolders.push_back(std::move(folder));
    }
    // Carried through unread in both directions, so a value found in the file survives a load
    // followed by a save.
    ar >> config.reserved;
    ar >> count;
    for (std::uint32_t i = 0; i < count; ++i) {
        _DUVA_HOST_ITEM host;
        archiveReadLine(ar, host.ip);
        archiveReadLine(ar, host.hostName);
        archiveReadLine(ar, host.userName);
        archiveReadGuid(ar, host.guid);
        config.trustedHosts.push_back(std::move(host));
    }
    ar >> config.startAtLogon;
    ar >> config.port;
    return config;
}

// The stream has no field names or tags: the order and integer widths here must match readRecord()
// step by step, or a file written by one cannot be read by the other.
void writeRecord(CArchive& ar, const _DUVA_SERVER_CONFIG& config) {
    archiveWriteString(ar, CConfigMgr::kHeader);
    ar << config.shareMail;
    ar << static_cast<std::uint32_t>(config.shareFolders.size());
    for (const std::u16string& folder : config.shareFolders) archiveWriteString(ar, folder);
    ar << config.reserved;
    ar << static_cast<std::uint32_t>(config.trustedHosts.size());
    for (const _DUVA_HOST_ITEM& host : config.trustedHosts) {
        archiveWriteString(ar, host.ip);
        archiveWriteString(ar, host.hostName);
        archiveWriteString(ar, host.userName);
        archiveWriteGuid(ar, host.guid);
    }
    ar << config.startAtLogon;
    ar << config.port;
}

} // namespace

CConfigMgr::CConfigMgr() : programPath_(platform::fromUtf8(platform::programPath())) { initialize(); }

CConfigMgr::~CConfigMgr() = default;

// path_ is set last, so a failure to find the settings folder or to create its subfolder leaves it
// empty on a new object. A folder that exists already (EEXIST) is as good as a new one.
HRESULT CConfigMgr::initialize() {
    constexpr const char16_t* kMethod = u" (CConfigMgr::initialize)";
    std::u16string folder;
    RETURN_IF_FAILED(kMethod, getKRELSettingsPath(folder));
    folder = platform::path::join(folder, kFolder);
    const std::string native = platform::toUtf8(folder);
    if (::mkdir(native.c_str(), 0700) != 0 && errno != EEXIST)
        return LOG_FAILED(kMethod, platform::hresultFromErrnoAt(errno, native));
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    path_ = platform::path::join(folder, kFile);
    return S_OK;
}

void CConfigMgr::Serialize(CArchive& ar) {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    // readRecord() fills a local record, so an exception part way through leaves record_ with its
    // former content.
    if (ar.IsLoading())
        record_ = readRecord(ar);
    else
        writeRecord(ar, record_);
}

HRESULT CConfigMgr::loadConfig(_DUVA_SERVER_CONFIG& config) {
    constexpr const char16_t* kMethod = u" (CConfigMgr::loadConfig)";
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    if (path_.empty()) return LOG_FAILED(kMethod, E_FAIL);
    FileStamp before;
    // An unchanged file answers from loadedRecord_, not record_: a save may have changed record_
    // and then failed to write, and the load must still return what the file holds. stampOf() has
    // to succeed as well, since a missing file's all-zero stamp would equal the initial loaded_.
    if (stampOf(before) && before == loaded_) {
        record_ = loadedRecord_;
        config = record_;
        return S_OK;
    }
    // Forgotten before the read, so no failure further down leaves a stamp that would let the next
    // load skip the file.
    loaded_ = FileStamp{};
    CArchiveFile file;
    HRESULT hr = file.openRead(path_);
    if (FAILED(hr)) {
        // No file yet is the normal first state: not worth an error line.
        if (hr != hresultFromWin32(win32::ERROR_FILE_NOT_FOUND)) LOG_FAILED(kMethod, hr);
        return hr;
    }
    try {
        CArchive ar(file, CArchive::load);
        Serialize(ar);
        ar.Close();
    } catch (const CArchiveException&) {
        hr = E_SERVER_CONFIG_FILE;
    } catch (HRESULT thrown) {
        hr = thrown;
    }
    file.close();
    if (FAILED(hr)) {
        LOG_FAILED(kMethod, hr);
        moveAside();
        return hr;
    }
    config = record_;
    // Kept only when the file was the same before and after the read: one that changed
    // meanwhile is read again next time.
    FileStamp after;
    if (stampOf(after) && after == before) {
        loaded_ = after;
        loadedRecord_ = record_;
    }
    return S_OK;
}

// Device and inode reveal another file renamed onto the path even if size and times agree. Times
// are joined into nanoseconds: 5 s and 7 ns become 5000000007.
bool CConfigMgr::stampOf(FileStamp& stamp) const {
    struct stat st{};
    if (::stat(platform::toUtf8(path_).c_str(), &st) != 0) return false;
    stamp.device = static_cast<std::uint64_t>(st.st_dev);
    stamp.inode = static_cast<std::uint64_t>(st.st_ino);
    stamp.size = static_cast<std::uint64_t>(st.st_size);
    stamp.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.changed = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return true;
}

// lstat() does not follow links, so a symbolic link at the path stays too. The rename replaces a
// file already set aside earlier: just the latest unreadable one is kept.
void CConfigMgr::moveAside() {
    const std::string from = platform::toUtf8(path_);
    const std::string to = platform::toUtf8(path_ + kBadSuffix);
    struct stat st{};
    // Only a file of ours that failed to read; a folder or a device in its place stays.
    if (::lstat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    if (::rename(from.c_str(), to.c_str()) == 0)
        LOG_ERR(u" (CConfigMgr::loadConfig)", u"Config.dvu could not be read; moved aside to %s", to);
    else
        LOG_FAILED(u" (CConfigMgr::loadConfig)", platform::hresultFromErrno(errno));
}

HRESULT CConfigMgr::saveConfig(const _DUVA_SERVER_CONFIG& config) {
    constexpr const char16_t* kMethod = u" (CConfigMgr::saveConfig)";
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    if (path_.empty()) return LOG_FAILED(kMethod, E_FAIL);
    // Taken over before the write, so record() and saveAutoRun() follow the caller's settings even
    // when the file cannot be written.
    record_ = config;
    HRESULT hr = writeFile(config);
    if (FAILED(hr)) {
        // A read-only file: its owner write bit, then once more.
        const std::string native = platform::toUtf8(path_);
        struct stat st{};
        // The retry is for a regular file whose owner write bit is missing; for anything else the
        // first error stands. Mode 0400 becomes 0600 here, and the mask 07777 strips the file type
        // from st_mode. The result of chmod is not needed, because the second write shows whether
        // it helped.
        if (::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) {
            ::chmod(native.c_str(), (st.st_mode & 07777) | S_IWUSR);
            hr = writeFile(config);
        }
    }
    return LOG_IF_FAILED(kMethod, hr);
}

HRESULT CConfigMgr::writeFile(const _DUVA_SERVER_CONFIG& config) {
    CAtomicArchiveFile file;
    HRESULT hr = file.open(path_, 0600);
    if (FAILED(hr)) return hr;
    try {
        // The archive is closed before the commit, and an exception from writing or closing skips
        // the commit.
        CArchive ar(file, CArchive::store);
        writeRecord(ar, config);
        ar.Close();
        file.commit();
    } catch (const CArchiveException& e) {
        return e.hresult();
    }
    return S_OK;
}

// Copies what it needs in a short locked block, so the work on the entry itself does not hold up
// other threads' loads and saves, unless the caller holds lock() already.
HRESULT CConfigMgr::saveAutoRun() {
    std::int32_t startAtLogon = 0;
    std::u16string program;
    {
        std::lock_guard<std::recursive_mutex> hold(mutex_);
        startAtLogon = record_.startAtLogon;
        program = programPath_;
    }
    HRESULT hr = startAtLogon ? writeAutoStartEntry(kAutoRunName, program, kAutoRunArgument)
                              : removeAutoStartEntry(kAutoRunName);
    return LOG_IF_FAILED(u" (CConfigMgr::saveAutoRun)", hr);
}

_DUVA_SERVER_CONFIG CConfigMgr::record() const {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    return record_;
}

std::u16string CConfigMgr::autoRunValue(std::u16string_view programPath) {
    return u"\"" + std::u16string(programPath) + u"\" " + std::u16string(kAutoRunArgument);
}

void CConfigMgr::setProgramPath(std::u16string path) {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    programPath_ = std::move(path);
}
