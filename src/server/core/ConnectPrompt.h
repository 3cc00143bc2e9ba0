#pragma once
// How a connection request of a client that is not trusted is put to the server's user: the
// windows show a dialog; without a display the headless prompt denies. ask() runs on the
// connection's thread and may block until the user answers, or until the question is withdrawn
// (its connection ended, or it went unanswered too long), which it answers as Deny.
#include "server/core/ConnectQuestion.h"
#include "server/core/ServerConfig.h"

enum class ConnectAnswer {
    Accept,        // this time
    AcceptTrust,   // and trust the client from now on
    Deny,
};

class IConnectPrompt {
public:
    virtual ~IConnectPrompt();
    virtual ConnectAnswer ask(const _DUVA_HOST_ITEM& host, ConnectQuestion& question) = 0;
    // Every pending ask() returns Deny, and every later one returns Deny at once: the server is
    // stopping.
    virtual void cancelAll() = 0;
};
