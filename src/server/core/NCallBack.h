#pragma once
// The questions the request handlers put to the server's window side (or to what stands in for
// it without a display): whether a client may connect, which trusted entry it is, which folders
// are shared, whether mail is shared. Called from connection threads, several at a time.
#include <cstdint>
#include <list>
#include <string>

#include "platform/error/HResult.h"
#include "server/core/ConnectQuestion.h"
#include "server/core/ServerConfig.h"

class INCallBack {
public:
    // 0 accept, 1 deny, negative: the failure, which the handshake answers with. A question
    // put to the user is `question`, which the caller may withdraw (an answer of deny).
    virtual int onConnectRequest(const _DUVA_HOST_ITEM& host, ConnectQuestion& question) = 0;
    virtual HRESULT getShareFolders(std::list<std::u16string>& folders) = 0;
    // Nonzero when mail is shared.
    virtual std::int32_t isShareMail() = 0;
    // The trusted entry of a client identity (its computer and user name its restore folder and
    // restore size); false when no entry has it, or its names are not its alone.
    virtual bool getTrustedHost(const GUID& guid, _DUVA_HOST_ITEM& host) = 0;
    virtual ~INCallBack();
    // The server is stopping: every request still waiting for an answer ends denied, and later
    // ones are denied at once, so that no connection thread waits on a question any more.
    virtual void cancelConnectRequests() = 0;
};
