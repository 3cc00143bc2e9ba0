#pragma once
// The sharing server's configuration store: Config.dvu in <server settings>/Config (folder
// 0700, file 0600), an archive stream of: the header line "DuvaConfig"; int32 share mail;
// uint32 folder count and one line per folder; int32 reserved; uint32 host count and per host
// the IP, host-name and user-name lines and the GUID; int32 start at logon; int32 port.
//
// A missing file is the normal first state: loads fail and callers go on with the default
// record. A file that is there but cannot be read as a configuration is moved aside to
// "Config.dvu.bad" before anything can overwrite it, so its shares and trusted hosts are kept
// for whoever wants them back.
//
// Every load and save runs under one recursive lock; a caller that must load, change and save
// as one unit holds lock() across the three.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "common/archive/Archive.h"
#include "platform/error/HResult.h"
#include "server/core/ServerConfig.h"

class CConfigMgr {
public:
    static constexpr std::u16string_view kHeader = u"DuvaConfig";
    // The name of the start-at-logon entry.
    static constexpr std::u16string_view kAutoRunName = u"DVUServer";

    // The default record; the path of Config.dvu (its folder created when missing).
    CConfigMgr();
    virtual ~CConfigMgr();
    CConfigMgr(const CConfigMgr&) = delete;
    CConfigMgr& operator=(const CConfigMgr&) = delete;

    HRESULT initialize();
    // The file into `config`; on failure `config` is left as it was: the system error of the
    // open (0x80070002 when there is no file), or E_SERVER_CONFIG_FILE for a file that is not a
    // configuration (moved aside first). A file that is still the one read last (the same
    // inode, size and times) is not read again.
    HRESULT loadConfig(_DUVA_SERVER_CONFIG& config);
    // Writes the record through a temp file; a first failure clears a read-only bit and tries
    // once more.
    HRESULT saveConfig(const _DUVA_SERVER_CONFIG& config);
    // Writes or removes the start-at-logon entry as the manager's record says.
    HRESULT saveAutoRun();

    // The file layout, both ways, into or from the manager's record (all or nothing when
    // loading). Throws CArchiveException, or E_SERVER_CONFIG_FILE for another header.
    virtual void Serialize(CArchive& ar);

    std::unique_lock<std::recursive_mutex> lock() const { return std::unique_lock<std::recursive_mutex>(mutex_); }
    // The last record loaded or saved.
    _DUVA_SERVER_CONFIG record() const;
    const std::u16string& path() const { return path_; }

    // The start-at-logon command: the program between double quotes, a blank and "/a".
    static std::u16string autoRunValue(std::u16string_view programPath);
    // The program the entry starts: this program unless set.
    void setProgramPath(std::u16string path);

private:
    HRESULT writeFile(const _DUVA_SERVER_CONFIG& config);
    void moveAside();

    // What identifies the file as read last; all 0 until a load succeeded.
    struct FileStamp {
        std::uint64_t device = 0, inode = 0, size = 0;
        std::int64_t modified = 0, changed = 0;   // nanoseconds
        bool operator==(const FileStamp&) const = default;
    };
    bool stampOf(FileStamp& stamp) const;

    mutable std::recursive_mutex mutex_;
    std::u16string path_;
    _DUVA_SERVER_CONFIG record_;
    FileStamp loaded_;
    _DUVA_SERVER_CONFIG loadedRecord_;
    std::u16string programPath_;
};
