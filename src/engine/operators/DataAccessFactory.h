#pragma once
// Which data access a file task gets. The process default follows the transfer type (1 local
// files, 2 a sharing server); tests hand the operator a factory of their own.
#include <cstdint>
#include <memory>

#include "platform/error/HResult.h"

class CConnectionMgr;
class CDataIO;

class IDataAccessFactory {
public:
    virtual ~IDataAccessFactory() = default;
    // The data access for a file task; a failure code (and no object) when none can be made,
    // E_FAIL for a transfer type other than 1 or 2.
    virtual HRESULT createFileAccess(std::uint32_t transferType, CConnectionMgr* connection,
                                     std::unique_ptr<CDataIO>& out) = 0;

    static IDataAccessFactory& processDefault();
};
