/*
 * Records what a run changed as a list of inverse pairs and keeps that list in a description file
 * beside the folder of saved copies. Creating a point claims a new folder and its lock; addItem()
 * then turns carried-out pairs into the ones that undo them, and save() writes the description and
 * lets go of the lock. A point opened from its description holds the summary fields only, and
 * getItemPairList() goes back to the file for the pairs.
 */
#include "engine/restore/RestorePoint.h"

#include <ctime>

#include "common/ResultCodes.h"
#include "common/archive/ArchiveEncoding.h"
#include "common/archive/ArchiveFile.h"
#include "common/archive/AtomicArchiveFile.h"
#include "common/log/DebugLog.h"
#include "engine/restore/RestoreArchive.h"
#include "dataio/RemotePath.h"
#include "engine/restore/RestoreInternal.h"
#include "engine/restore/RestoreStamp.h"
#include "platform/fs/FileInfo.h"
#include "platform/fs/FileOps.h"
#include "platform/path/Path.h"
#include "platform/text/Format.h"

namespace p = platform::path;
using restore_detail::ensureFolder;

namespace {

// Draws a free stamp at most this often before giving up.
constexpr int kStampAttempts = 64;

// Reads a description file into `point`, with or without its pairs.
HRESULT loadDescription(std::u16string_view path, CRestorePoint& point, bool withPairs) {
    // The point is filled field by field, so after a failure it may be half read; both callers
    // discard it then.
    CArchiveFile file;
    HRESULT hr = file.openRead(path);
    if (FAILED(hr)) return hr;
    try {
        CArchive ar(file, CArchive::load, CArchive::kDefaultBufferSize);
        point.serialize(ar, withPairs);
        ar.Close();
        file.close();
    } catch (const CArchiveException& e) {
        // A short or failing stream arrives as CArchiveException, a wrong header as the bare
        // HRESULT that serialize() throws; both become the return value.
        return e.hresult();
    } catch (HRESULT code) {
        return code;
    }
    return S_OK;
}

} // namespace

CRestorePoint::CRestorePoint() = default;
CRestorePoint::~CRestorePoint() = default;

CRestorePoint::CRestorePoint(const _DUVA_TASK_DATA& task) {
    CTickStampRandom random;
    createIn(task, random);
}

CRestorePoint::CRestorePoint(const _DUVA_TASK_DATA& task, IStampRandom& random) { createIn(task, random); }

void CRestorePoint::createIn(const _DUVA_TASK_DATA& task, IStampRandom& random) {
    // A failure is the constructor's: logged under its name and thrown.
    const char16_t* const method = u" (CRestorePoint::CRestorePoint)";
    creationTime_ = static_cast<std::int64_t>(std::time(nullptr));
    std::u16string root;
    HRESULT hr = getRestoreRoot(root);
    if (FAILED(hr)) throw LOG_FAILED(method, hr);
    // Padded to at least four digits: task 7 gets folder 0007, task 12345 gets 12345.
    std::u16string taskNumber = platform::format(u"%04d", task.taskNo);
    std::u16string taskFolder = p::join(root, taskNumber);
    hr = ensureFolder(taskFolder);
    if (FAILED(hr)) throw LOG_FAILED(method, hr);

    // The folder is made exclusively: a stamp that another point holds, or whose description
    // is still there, is drawn again rather than shared.
    const HRESULT taken = hresultFromWin32(win32::ERROR_ALREADY_EXISTS);
    for (int attempt = 0; attempt < kStampAttempts; ++attempt) {
        // The creation time stays the same over all attempts; only the random part makes the next
        // stamp differ.
        std::u16string stamp = formatRestoreStamp(creationTime_, random.next());
        std::u16string folder = p::join(taskFolder, stamp);
        hr = platform::fs::createFolder(folder);
        if (hr == taken) continue;
        if (FAILED(hr)) throw LOG_FAILED(method, hr);
        std::u16string description = folder + std::u16string(kExtension);
        if (platform::fs::exists(description)) {
            // The folder was made just above and is still empty, so it is given back before the
            // next draw; the other point's description stays untouched.
            platform::fs::removeFolder(folder);
            continue;
        }
        // Ours until the description is written: loaders leave it alone meanwhile. One that a
        // loader took (and removes) is drawn again.
        hr = restore_detail::lockPointFolder(folder, folderLock_);
        if (hr == taken || hr == E_PATH_NOT_FOUND || hr == E_FILE_NOT_FOUND) continue;
        if (FAILED(hr)) throw LOG_FAILED(method, hr);
        // The paths are set only once the folder is locked, so a rejected stamp leaves no trace in
        // the members.
        folderPath_ = std::move(folder);
        relativeName_ = p::join(taskNumber, stamp);
        descriptionPath_ = std::move(description);
        return;
    }
    // Reached when all 64 draws were rejected; reported as "already exists", whichever check
    // rejected the last one.
    throw LOG_FAILED(method, taken);
}

CRestorePoint::CRestorePoint(std::u16string_view descriptionPath) {
    // The pairs stay in the file, which keeps opening a point cheap when only its summary is
    // wanted. An empty path fails without touching the disk.
    HRESULT hr = descriptionPath.empty() ? E_FAIL : loadDescription(descriptionPath, *this, false);
    if (FAILED(hr)) throw LOG_FAILED(u" (CRestorePoint::CRestorePoint)", hr);
    descriptionPath_ = std::u16string(descriptionPath);
}

// Both branches must list the same fields in the same order, and the pair list must stay last: a
// reader without pairs simply stops before it.
void CRestorePoint::serialize(CArchive& ar, bool withPairs) {
    if (ar.IsStoring()) {
        archiveWriteString(ar, kHeader);
        archiveWriteTime(ar, creationTime_);
        archiveWriteInt64(ar, localBytes_);
        archiveWriteInt64(ar, remoteBytes_);
        archiveWriteString(ar, relativeName_);
        archiveWriteString(ar, remotePath_);
        ar << pairCount_ << fileCount_;
        archiveWriteString(ar, folderPath_);
        archiveWritePairList(ar, pairs_);
        return;
    }
    std::u16string header;
    archiveReadString(ar, header);
    // Checked before any member is assigned, so a file of another kind changes nothing in the
    // point.
    if (header != kHeader) throw E_RESTORE_POINT_HEADER;
    archiveReadTime(ar, creationTime_);
    archiveReadInt64(ar, localBytes_);
    archiveReadInt64(ar, remoteBytes_);
    archiveReadString(ar, relativeName_);
    archiveReadString(ar, remotePath_);
    ar >> pairCount_ >> fileCount_;
    archiveReadString(ar, folderPath_);
    if (withPairs) {
        // Read into a local list first, so a damaged list does not replace the pairs already held.
        SyncPairList read;
        archiveReadPairList(ar, read);
        pairs_ = std::move(read);
    }
}

// Turns a carried-out pair into the one that undoes it. If file T was overwritten after being
// saved as S, the inverse is an overwrite whose source is T's old record with its path set to S,
// and whose target is T. Results other than created, deleted and overwritten add nothing and still
// succeed.
HRESULT CRestorePoint::addItem(const _DUVA_BACKUP_INFO& backup, const _DUVA_SYNC_PAIR& pair) {
    _DUVA_SYNC_PAIR inverse;
    inverse.folder = pair.folder;
    switch (pair.result) {
    case SYNC_RESULT_CREATED:
        // Undoing a creation needs no saved copy, so the backup information is not looked at here.
        inverse.action = SYNC_ACTION_DELETE;
        inverse.source = pair.source;
        inverse.target = pair.target;
        break;
    case SYNC_RESULT_DELETED:
    case SYNC_RESULT_OVERWRITTEN:
        // A folder that was only walked through (present on both sides) is reported as
        // overwritten; nothing about it changed.
        if (pair.result == SYNC_RESULT_OVERWRITTEN && pair.folder != 0) return S_OK;
        inverse.action = pair.result == SYNC_RESULT_DELETED ? SYNC_ACTION_CREATE : SYNC_ACTION_OVERWRITE;
        // The source takes the old target's record, not the run's source, so name, size and time
        // describe the saved content; save() later counts this size.
        inverse.source = pair.target;
        inverse.source.fullPath = backup.savedPath;
        inverse.target = pair.target;
        break;
    default:
        return S_OK;
    }
    // Children are never stored; a copy would only carry the run's tree along.
    inverse.source.children.clear();
    inverse.target.children.clear();
    pairs_.push_back(std::move(inverse));
    return S_OK;
}

HRESULT CRestorePoint::save() {
    // Nothing to undo: the point's folder is removed and no description is written. The lock is
    // held until the removal is over, so a loader cannot take the folder for a leftover meanwhile.
    // A failed removal is logged but does not fail the call.
    if (pairs_.empty()) {
        std::u16string folder;
        HRESULT hr = localPointFolder(folder);
        if (SUCCEEDED(hr) && !folder.empty()) hr = removeFolderTree(folder);
        if (FAILED(hr)) LOG_FAILED(u" (CRestorePoint::save)", hr);
        folderLock_.reset();
        return S_OK;
    }

    pairCount_ = static_cast<std::uint32_t>(pairs_.size());
    // Recounted from zero out of the pairs. An overwrite of a 100-byte file with a local copy, a
    // file to delete and a folder to create of size 0 give 3 pairs, 2 files and 100 local bytes.
    localBytes_ = remoteBytes_ = 0;
    fileCount_ = 0;
    for (const _DUVA_SYNC_PAIR& pair : pairs_) {
        // Only these two actions draw on a saved copy; a deletion takes up no backup space.
        if (pair.action == SYNC_ACTION_CREATE || pair.action == SYNC_ACTION_OVERWRITE) {
            if (remote_path::isRemote(pair.source.fullPath.str())) remoteBytes_ += pair.source.size;
            else localBytes_ += pair.source.size;
        }
        if (pair.folder == 0) ++fileCount_;
    }

    // The description first: the size counts only a point that exists.
    CAtomicArchiveFile file;
    HRESULT hr = file.open(descriptionPath_);
    if (SUCCEEDED(hr)) {
        try {
            CArchive ar(file, CArchive::store, CArchive::kDefaultBufferSize);
            serialize(ar, true);
            // Close() flushes the archive's buffer into the file, so it has to come before
            // commit(), or the end of the description would be missing.
            ar.Close();
            file.commit();
        } catch (const CArchiveException& e) {
            hr = e.hresult();
        }
    }
    // On failure the lock is kept: without a description, a released folder would look like one
    // left by a dead run.
    RETURN_IF_FAILED(u" (CRestorePoint::save)", hr);
    // From here on the description itself marks the folder as a finished point.
    folderLock_.reset();
    // A failure here is returned although the description is already in place.
    hr = adjustCurrentSize(static_cast<std::int64_t>(localBytes_));
    return LOG_IF_FAILED(u" (CRestorePoint::save)", hr);
}

HRESULT CRestorePoint::getItemPairList(SyncPairList& out) const {
    // Pairs held in memory are copied out. Otherwise the description is read again on each call,
    // into a temporary point, so this object stays unchanged and `out` is replaced only after a
    // complete read.
    if (!pairs_.empty()) {
        out = pairs_;
        return S_OK;
    }
    CRestorePoint read;
    RETURN_IF_FAILED(u" (CRestorePoint::getItemPairList)", loadDescription(descriptionPath_, read, true));
    out = std::move(read.pairs_);
    return S_OK;
}
