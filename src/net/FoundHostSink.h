#pragma once
// Where a server search reports the servers it found: the window that shows them (the remote
// folder dialog forwards to its CInterface::addFoundHost), or a look-up by name. Called on the
// search's own thread.
#include <string>

#include "platform/error/HResult.h"

class IFoundHostSink {
public:
    virtual ~IFoundHostSink();
    virtual HRESULT addFoundHost(std::u16string ip, std::u16string hostName) = 0;
};
