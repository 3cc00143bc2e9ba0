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
        if (dataType == DATA_TYPE_FILE) {
            auto op = std::make_unique<CRunOperator<CFileTaskOperator>>(
                runStop, mainWindow, transferType, connection, restorePoint,
                FileOperatorSeams{seams.dataAccess, seams.uiStrings});
            out.pairs = &op->pairs();
            out.op = std::move(op);
            return S_OK;
        }
        if (dataType != DATA_TYPE_EMAIL) return S_OK;
        auto op = std::make_unique<CRunOperator<CEmailTaskOperator>>(
            runStop, mainWindow, connection, restorePoint, MailOperatorSeams{seams.dataAccess, seams.uiStrings});
        out.pairs = &op->pairs();
        out.op = std::move(op);
        return S_OK;
    } catch (HRESULT thrown) {
        hr = thrown;
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    LOG_ERR(u" (createRunOperator)", u"Error Code: %x", static_cast<unsigned>(hr));
    return hr;
}
