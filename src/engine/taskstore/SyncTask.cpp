/*
 * Writes a task record to an archive stream and reads it back, through one entry point that takes
 * the direction from the archive's mode. The two private halves name the same elements in the same
 * order, and nothing in the stream tells one field from the next. A change to one half therefore
 * needs the same change in the other, and makes existing files read differently. Failures inside
 * the halves travel as exceptions and leave the entry point as result codes.
 */
#include "engine/taskstore/SyncTask.h"

#include "common/ResultCodes.h"
#include "common/archive/ArchiveEncoding.h"
#include "common/archive/ArchiveException.h"
#include "common/log/DebugLog.h"

namespace {

constexpr char16_t kHeader[] = u"TSK";

// Raised inside load() when the header is wrong; never leaves this file.
struct NotTaskFile {};

} // namespace

HRESULT CSyncTask::Serialize(CArchive& ar) {
    try {
        if (ar.IsStoring()) {
            store(ar);
        } else {
            load(ar);
        }
        return S_OK;
    } catch (const NotTaskFile&) {
        return E_TASK_NOT_TASK_FILE;
    } catch (const CArchiveException& e) {
        // Both directions throw the same exception type, so the mode decides the code: a broken
        // read means a bad file, a broken write a general failure.
        HRESULT hr = ar.IsStoring() ? E_FAIL : E_TASK_NOT_TASK_FILE;
        LOG_ERR(u" (CSyncTask::Serialize)", u"Error Code: %x (%s)", static_cast<unsigned>(hr), e.what());
        return hr;
    }
}

// The row link and row window are not written; load() resets them instead.
void CSyncTask::store(CArchive& ar) const {
    const _DUVA_TASK_DATA& d = data_;
    const _DUVA_TASK_OPTIONS& o = d.options;
    archiveWriteString(ar, kHeader);
    archiveWriteString(ar, d.taskName);
    ar << d.taskNo;
    archiveWriteTime(ar, d.lastSyncTime);
    ar << d.itemsCompleted;
    archiveWriteString(ar, d.folder1);
    archiveWriteString(ar, d.folder2);
    ar << d.direction << d.dataType << d.transferType << d.folder1Kind << d.folder2Kind;
    archiveWriteString(ar, d.folder2Icon.iconFile);
    ar << d.folder2Icon.iconIndex;
    ar << d.enabled << d.useDefaultActions << d.deleteRedundant << d.overwriteNewer << d.keepRestorePoints
       << d.scheduleOn << d.dayInterval;
    archiveWriteTime(ar, d.scheduleStartDate);
    ar << d.onceADay;
    archiveWriteTime(ar, d.timeOfDay);
    ar << o.nameFilterOn << o.attributeFilterOn << o.dateFilterOn << o.lowerBoundOn << o.upperBoundOn;
    archiveWriteString(ar, o.patternList);
    archiveWriteString(ar, o.secondText);
    ar << o.secondNumber << o.attributeMask;
    archiveWriteTime(ar, o.lowerDate);
    archiveWriteTime(ar, o.upperDate);
    ar << o.senderFilterOn;
    archiveWriteString(ar, o.senderList);
    archiveWriteTime(ar, d.modifyTime);
}

void CSyncTask::load(CArchive& ar) {
    std::u16string header;
    archiveReadString(ar, header);
    // The whole string has to match, so an empty header, "tsk" or "TSK1" is refused before the
    // record is touched.
    if (header != kHeader) throw NotTaskFile{};

    _DUVA_TASK_DATA& d = data_;
    _DUVA_TASK_OPTIONS& o = d.options;
    d.rowLink = nullptr;
    d.rowWindow = {};
    archiveReadString(ar, d.taskName);
    ar >> d.taskNo;
    archiveReadTime(ar, d.lastSyncTime);
    ar >> d.itemsCompleted;
    archiveReadString(ar, d.folder1);
    archiveReadString(ar, d.folder2);
    ar >> d.direction >> d.dataType >> d.transferType >> d.folder1Kind >> d.folder2Kind;
    archiveReadString(ar, d.folder2Icon.iconFile);
    ar >> d.folder2Icon.iconIndex;
    ar >> d.enabled >> d.useDefaultActions >> d.deleteRedundant >> d.overwriteNewer >> d.keepRestorePoints >>
        d.scheduleOn >> d.dayInterval;
    archiveReadTime(ar, d.scheduleStartDate);
    ar >> d.onceADay;
    archiveReadTime(ar, d.timeOfDay);
    ar >> o.nameFilterOn >> o.attributeFilterOn >> o.dateFilterOn >> o.lowerBoundOn >> o.upperBoundOn;
    archiveReadString(ar, o.patternList);
    archiveReadString(ar, o.secondText);
    ar >> o.secondNumber >> o.attributeMask;
    archiveReadTime(ar, o.lowerDate);
    archiveReadTime(ar, o.upperDate);
    ar >> o.senderFilterOn;
    // Files of an older writer end before the sender list or the modification time.
    archiveReadString(ar, o.senderList);
    // A failure of this last read is absorbed, as nothing follows it in the stream: Serialize
    // still returns S_OK, and 0 replaces whatever the broken read left.
    try {
        archiveReadTime(ar, d.modifyTime);
    } catch (const CArchiveException&) {
        d.modifyTime = 0;
    }
}
