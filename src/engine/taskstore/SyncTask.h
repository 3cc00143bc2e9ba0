#pragma once
// Carries one task record through an archive stream: the task file format. 38 elements in a
// fixed order that differs from the record's declaration order; no length, version or checksum.
#include "common/archive/Archive.h"
#include "common/records/TaskData.h"
#include "platform/error/HResult.h"

class CSyncTask {
public:
    CSyncTask() = default;
    explicit CSyncTask(const _DUVA_TASK_DATA& data) : data_(data) {}

    // Storing: writes all 38 elements; S_OK, or E_FAIL when the stream fails.
    // Loading: reads them into the held record; E_TASK_NOT_TASK_FILE when the header is not
    // "TSK" or the stream ends or fails before the sender-filter flag. A stream that ends after the
    // sender-filter flag or the sender list loads, with the missing modification time as 0.
    // The held record may be partly filled after a failed load.
    HRESULT Serialize(CArchive& ar);

    const _DUVA_TASK_DATA& data() const { return data_; }
    _DUVA_TASK_DATA& data() { return data_; }

private:
    void store(CArchive& ar) const;
    void load(CArchive& ar);

    _DUVA_TASK_DATA data_;
};
