#pragma once
// One restore point of a task: a folder of saved copies of what a run deleted or overwrote,
// and a description file "<stamp>.REP" beside it listing the inverse pairs that undo the run.
//
// Layout: <settings>/RestorePoint/<task number %04d>/<stamp> and <stamp>.REP; descriptions of
// removed points whose server part still has to go are kept in <settings>/RemainRestorePoint.
// "CURRENT SIZE" (bytes of saved copies on this PC) and "MAX SIZE" (megabytes) live in the
// registry; every change of "CURRENT SIZE" is one read-clamp-write under the registry lock.
//
// Operations that delete take the point folder from the description's own path, never from
// the file's contents, and only inside the restore root.
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>

#include "common/archive/Archive.h"
#include "common/records/SyncPair.h"
#include "common/records/TaskData.h"
#include "common/records/BackupInfo.h"
#include "platform/error/HResult.h"
#include "platform/handle/UniqueFd.h"

class IRestoreServer;
namespace platform::fs {
class RootFolder;
}
class IStampRandom;

class CRestorePoint {
public:
    static constexpr std::u16string_view kHeader = u"DuvaRestorePoint";
    static constexpr std::u16string_view kExtension = u".REP";
    static constexpr std::uint64_t kDefaultLimitMegabytes = 2024;

    // A new point of the task: restore root, task folder and a point folder of a stamp that no
    // other point has (drawn again while taken). Nothing is written yet. Throws the result code.
    explicit CRestorePoint(const _DUVA_TASK_DATA& task);
    CRestorePoint(const _DUVA_TASK_DATA& task, IStampRandom& random);
    // Loads a description without its pairs. Throws the result code: E_FAIL for an empty path,
    // E_RESTORE_POINT_HEADER for another header, the system error, or the archive's failure.
    explicit CRestorePoint(std::u16string_view descriptionPath);
    CRestorePoint();
    CRestorePoint(const CRestorePoint&) = default;
    CRestorePoint& operator=(const CRestorePoint&) = default;
    virtual ~CRestorePoint();

    // Stores the description with its pairs, or loads it (the pairs only with `withPairs`).
    // Throws CArchiveException, or E_RESTORE_POINT_HEADER (an HRESULT) for another header.
    virtual void serialize(CArchive& ar, bool withPairs);

    const std::u16string& descriptionPath() const { return descriptionPath_; }
    const std::u16string& folderPath() const { return folderPath_; }
    const std::u16string& relativeName() const { return relativeName_; }
    std::int64_t creationTime() const { return creationTime_; }
    std::uint64_t localBytes() const { return localBytes_; }
    std::uint64_t remoteBytes() const { return remoteBytes_; }
    const std::u16string& remotePath() const { return remotePath_; }
    std::uint32_t pairCount() const { return pairCount_; }
    std::uint32_t fileCount() const { return fileCount_; }
    const SyncPairList& pairs() const { return pairs_; }

    // --- The store -------------------------------------------------------------------------
    // <client settings>/RestorePoint and <server settings>/RestorePoint, created when missing.
    static HRESULT getRestoreRoot(std::u16string& path);
    static HRESULT getSrvRestoreRoot(std::u16string& path);
    // <client settings>/RemainRestorePoint (not created).
    static HRESULT getRemainFolder(std::u16string& path);
    // 1 when the task has a description file; a missing task folder gives 0x80070003.
    static HRESULT checkRestorePointExist(std::uint32_t taskNo, std::int32_t& exists);
    // The task's points, oldest first; 0x80070002/0x80070003 and an empty list when it has none.
    // Point folders without their description, left by a run that died while it saved copies,
    // are removed first (their bytes were never counted), unless their run still goes on.
    static HRESULT loadRestorePoint(std::list<CRestorePoint>& points, std::uint32_t taskNo);
    // The same, with the server that keeps the task's saved copies at hand: the task's point
    // folders there that no description here names (nor a kept one), and that no run still
    // fills, are removed as well; a run that died while it saved copies there left them.
    // Whatever fails there is logged and removes nothing more; the result is the local load's.
    static HRESULT loadRestorePoint(std::list<CRestorePoint>& points, std::uint32_t taskNo, IRestoreServer* server);
    // Appends the points of one folder (files ending in ".REP"; damaged ones logged and
    // skipped) and sorts the whole list, oldest first. 0x80070002 when the folder holds none.
    static HRESULT enumRestorePoint(std::u16string_view folder, std::list<CRestorePoint>& points);
    // The points of every task, oldest first. Only a failure to read the root is returned.
    static HRESULT loadAllRestorePoint(std::list<CRestorePoint>& points);

    // --- Size accounting ---------------------------------------------------------------------
    // "MAX SIZE" in megabytes; 2024 when missing or unreadable.
    static std::uint64_t getLimitSize();
    static HRESULT setLimitSize(std::uint64_t megabytes);
    // "CURRENT SIZE" in bytes; 0 and the failure when missing or unreadable.
    static HRESULT getCurrentSize(std::uint64_t& bytes);
    static HRESULT setCurrentSize(std::uint64_t bytes);
    // Adds `delta` to "CURRENT SIZE" (never below 0) in one hold of the registry lock; an
    // unreadable value counts as 0. `result` receives the value written.
    static HRESULT adjustCurrentSize(std::int64_t delta, std::uint64_t* result = nullptr);
    // The sharing server's count of the bytes one client computer and user keep in its restore
    // store: "CURRENT SIZE" under the server's key + "\<computer>\<user>\RestorePoint", under
    // the same lock. Both names must be plain registry key names (no '\').
    static HRESULT getCurrentSize(std::u16string_view computer, std::u16string_view user, std::uint64_t& bytes);
    static HRESULT setCurrentSize(std::u16string_view computer, std::u16string_view user, std::uint64_t bytes);
    // Creates or opens the registry lock once per process (later calls do nothing).
    static HRESULT createRegistryMutex();

    // --- Contents and operations -----------------------------------------------------------
    // Records the inverse of a carried-out pair: created -> delete (6); deleted -> create (5)
    // and overwritten -> overwrite (8) from the saved copy the backup reported. A folder that
    // was only walked through (result overwritten) changed nothing and is not recorded.
    HRESULT addItem(const _DUVA_BACKUP_INFO& backup, const _DUVA_SYNC_PAIR& pair);
    // Writes the description (through a temp file), then raises "CURRENT SIZE" by the local
    // bytes. A point without pairs removes its folder and writes nothing.
    HRESULT save();
    // The inverse pairs, read from the description when this object holds none.
    HRESULT getItemPairList(SyncPairList& out) const;
    // Deletes the point: with `withServer` and a server, its server part first (a failure
    // there touches nothing local); otherwise a point with remote bytes keeps its description
    // unless `noKeep`. Then the point folder, the description, and its local bytes from
    // "CURRENT SIZE" (kept descriptions were counted out when they were kept).
    HRESULT remove(bool withServer, IRestoreServer* server, bool noKeep);
    // Removes every point of a task; a point whose description cannot be kept stays.
    static void removeRestorePoint(std::uint32_t taskNo);
    // Copies the description into the kept-descriptions folder: "<stamp>.REP", then
    // "<stamp> (2).REP", "<stamp> (3).REP", ... when taken.
    HRESULT _backupRemain() const;
    // Deletes a folder with its contents; a missing folder is success; other failures give
    // 0x8730xxxx.
    static HRESULT removeFolderTree(std::u16string_view path);
    // The same for `rel` below `root`, every folder on the way resolved without a link when
    // the delete acts (the sharing server's delete of a client's saved folder).
    static HRESULT removeFolderTree(const platform::fs::RootFolder& root, std::u16string_view rel);
    // Creates the point's part on the server: remote path = host text + "\" + the server's
    // root + "/" + relative name.
    HRESULT createRemotePoint(std::u16string_view hostText, IRestoreServer* server);
    // Drops the points of that host whose server part is gone, and deletes the server parts of
    // kept descriptions of that host. Reports the bytes freed here and on the server.
    static HRESULT cleanInvalidRestorePoint(std::u16string_view hostPrefix, IRestoreServer* server,
                                            std::uint64_t& localFreed, std::uint64_t& remoteFreed);
    // Removes the oldest points until `bytes` local bytes are freed or none is left.
    static HRESULT releaseSpace(std::uint64_t bytes);
    // The same for the points of one server, counting their remote bytes.
    static HRESULT releaseServerSpace(std::u16string_view hostPrefix, std::uint64_t bytes,
                                      IRestoreServer* server);

    // The point folder that deletes may touch: the description's path without ".REP", when
    // the description lies inside the restore root (links resolved). For a kept description
    // `folder` is empty (its folder went when it was kept). E_ACCESSDENIED elsewhere.
    HRESULT localPointFolder(std::u16string& folder) const;
    // The path of the point's part on the server: the remote path after its host.
    HRESULT serverPath(std::u16string& path) const;

private:
    void createIn(const _DUVA_TASK_DATA& task, IStampRandom& random);
    bool isKeptDescription() const;

    std::u16string descriptionPath_;
    std::u16string folderPath_;
    std::u16string relativeName_;
    std::int64_t creationTime_ = 0;
    std::uint64_t localBytes_ = 0;
    std::uint64_t remoteBytes_ = 0;
    std::u16string remotePath_;
    std::uint32_t pairCount_ = 0;
    std::uint32_t fileCount_ = 0;
    SyncPairList pairs_;
    // Held by a new point from making its folder until its description is written.
    std::shared_ptr<platform::UniqueFd> folderLock_;
};

using RestorePointList = std::list<CRestorePoint>;

// Keeps the points created at or after `time` and turns the list to newest first.
void pruneRestorePointList(RestorePointList& points, std::int64_t time);
