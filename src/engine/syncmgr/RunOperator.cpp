/*
 * Builds the operator and pair processor that work one task, choosing the operator class by data
 * type. The pair reaches the caller only when both exist; exceptions thrown on the way become a
 * logged result code.
 */
#include "engine/syncmgr/RunOperator.h"

#include <new>

#include "common/log/DebugLog.h"
#include "common/records/TaskData.h"

HRESULT createRunOperator(std::uint32_t dataType, CInterface* mainWindow, std::uint32_t transferType,
                          CConnectionManager* connection, CRestorePoint* restorePoint, const RunOperatorSeams& seams,
                          const std::atomic<bool>* runStop, RunOperator& out) {
    out = RunOperator{};
    HRESULT hr = S_OK;
    try {
        std::unique_ptr<CTaskOperator> op;
        if (dataType == DATA_TYPE_FILE)
            op = std::make_unique<CFileTaskOperator>(mainWindow, transferType, connection, restorePoint,
                                                     FileOperatorSeams{seams.dataAccess, seams.uiStrings});
        else if (dataType == DATA_TYPE_EMAIL)
            op = std::make_unique<CEmailTaskOperator>(mainWindow, connection, restorePoint,
                                                      MailOperatorSeams{seams.dataAccess, seams.uiStrings});
        else
            return S_OK;
        // The processor keeps a raw pointer into the operator. Moving the unique_ptr afterwards
        // does not move the operator itself, so the pointer holds. If this allocation throws,
        // out.op is still null.
        out.pairs = std::make_unique<CPairProcessor>(&op->runState(), runStop);
        out.op = std::move(op);
        return S_OK;
    } catch (HRESULT thrown) {
        hr = thrown;
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    return LOG_FAILED(u" (createRunOperator)", hr);
}
