/*
 * Answers each connection request with a logged denial straight away, never touching the question,
 * and holds the prompt interface's out-of-line destructor.
 */
#include "server/core/HeadlessPrompt.h"

#include "common/log/DebugLog.h"

IConnectPrompt::~IConnectPrompt() = default;

ConnectAnswer CHeadlessPrompt::ask(const _DUVA_HOST_ITEM& host, ConnectQuestion&) {
    LOG_INF(u" (CHeadlessPrompt::ask)", u"Connection request of %s (computer %s, user %s) denied: not trusted",
            host.ip, host.hostName, host.userName);
    return ConnectAnswer::Deny;
}
