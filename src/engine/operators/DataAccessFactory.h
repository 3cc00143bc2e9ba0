#pragma once
// Which data access a task gets. For files the process default follows the transfer type (1
// local files, 2 a sharing server); mail tasks get the mail of this PC and of sharing servers.
// Tests hand the operator a factory of their own.
#include <cstdint>
#include <memory>

#include "platform/error/HResult.h"

class CConnectionManager;
class CDataIO;

class IDataAccessFactory {
public:
    virtual ~IDataAccessFactory() = default;
    // The data access for a file task; a failure code (and no object) when none can be made,
    // E_FAIL for a transfer type other than 1 or 2.
    virtual HRESULT createFileAccess(std::uint32_t transferType, CConnectionManager* connection,
                                     std::unique_ptr<CDataIO>& out) = 0;
    // The data access for a mail task; a failure code (and no object) when none can be made.
    // This body answers E_NOTIMPL, for factories that make file access only.
    virtual HRESULT createMailAccess(CConnectionManager* connection, std::unique_ptr<CDataIO>& out);

    static IDataAccessFactory& processDefault();
};
