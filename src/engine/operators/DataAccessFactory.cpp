/*
 * Makes the data access objects for file and mail tasks and turns exceptions from their
 * construction into result codes, so that callers need to test only the HRESULT. The caller owns
 * the object it gets, while the default factory itself is shared by the whole process.
 */
#include "engine/operators/DataAccessFactory.h"

#include "common/log/DebugLog.h"
#include "common/records/TaskData.h"
#include "dataio/Dorvik.h"
#include "dataio/remote/P2PDorvik.h"
#include "dataio/remote/P2PMevro.h"
#include "engine/restore/RestorePoint.h"

namespace {

// Passes on the two functions, not their results, so no root is looked up here.
RestoreRoots restoreRoots() { return RestoreRoots{&CRestorePoint::getRestoreRoot, &CRestorePoint::getSrvRestoreRoot}; }

class CDefaultDataAccessFactory final : public IDataAccessFactory {
public:
    HRESULT createFileAccess(std::uint32_t transferType, CConnectionManager* connection,
                             std::unique_ptr<CDataIO>& out) override {
        // Remains the answer when the transfer type fits neither branch.
        HRESULT hr = E_FAIL;
        try {
            if (transferType == TRANSFER_TYPE_LOCAL) {
                out = std::make_unique<CDorvik>(restoreRoots());
                return S_OK;
            }
            if (transferType == TRANSFER_TYPE_REMOTE) {
                out = std::make_unique<CP2PDorvik>(connection, restoreRoots());
                return S_OK;
            }
        } catch (HRESULT thrown) {
            // A constructor reports failure by throwing its code; out is assigned only after
            // construction, so it stays as the caller passed it.
            hr = thrown;
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        }
        return LOG_FAILED(u" (CDefaultDataAccessFactory::createFileAccess)", hr);
    }

    // Mail of this PC and of sharing servers alike.
    HRESULT createMailAccess(CConnectionManager* connection, std::unique_ptr<CDataIO>& out) override {
        HRESULT hr = E_FAIL;
        try {
            out = std::make_unique<CP2PMevro>(connection, restoreRoots());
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

HRESULT IDataAccessFactory::createMailAccess(CConnectionManager*, std::unique_ptr<CDataIO>& out) {
    out.reset();
    return E_NOTIMPL;
}

IDataAccessFactory& IDataAccessFactory::processDefault() {
    // Made on the first call and kept until the process ends; callers must not delete it.
    static CDefaultDataAccessFactory factory;
    return factory;
}
