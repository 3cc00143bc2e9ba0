#include "engine/operators/DataAccessFactory.h"

#include "common/log/DebugLog.h"
#include "common/records/TaskData.h"
#include "dataio/Dorvik.h"
#include "engine/operators/LocalMailAccess.h"
#include "engine/restore/RestorePoint.h"

namespace {

class CDefaultDataAccessFactory final : public IDataAccessFactory {
public:
    HRESULT createFileAccess(std::uint32_t transferType, CConnectionMgr*, std::unique_ptr<CDataIO>& out) override {
        HRESULT hr = E_FAIL;
        try {
            if (transferType == TRANSFER_TYPE_LOCAL) {
                out = std::make_unique<CDorvik>(RestoreRoots{&CRestorePoint::getRestoreRoot, &CRestorePoint::getSrvRestoreRoot});
                return S_OK;
            }
            if (transferType == TRANSFER_TYPE_REMOTE) hr = E_NOTIMPL;  // the remote file access is not built yet
        } catch (HRESULT thrown) {
            hr = thrown;
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        }
        return LOG_FAILED(u" (CDefaultDataAccessFactory::createFileAccess)", hr);
    }

    // The mail of this PC; mail on a sharing server needs the remote mail access, not built yet.
    HRESULT createMailAccess(CConnectionMgr*, std::unique_ptr<CDataIO>& out) override {
        HRESULT hr = E_FAIL;
        try {
            out = std::make_unique<CLocalMailAccess>(
                RestoreRoots{&CRestorePoint::getRestoreRoot, &CRestorePoint::getSrvRestoreRoot});
            return S_OK;
        } catch (HRESULT thrown) {
            hr = thrown;
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        }
        return LOG_FAILED(u" (CDefaultDataAccessFactory::createMailAccess)", hr);
    }
};

} // namespace

HRESULT IDataAccessFactory::createMailAccess(CConnectionMgr*, std::unique_ptr<CDataIO>& out) {
    out.reset();
    return E_NOTIMPL;
}

IDataAccessFactory& IDataAccessFactory::processDefault() {
    static CDefaultDataAccessFactory factory;
    return factory;
}
