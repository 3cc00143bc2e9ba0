#pragma once
// How a connection's handler has the TCP front watch its connection while the handler waits for
// something else (the user's answer to a connection request): the front withdraws the question
// when the peer ends the connection or when the question's time is up. Any thread may call.
#include <cstdint>
#include <memory>

#include "server/core/ConnectQuestion.h"

class IConnectionWatch {
public:
    virtual ~IConnectionWatch();
    // Watches the connection's descriptor `fd` for `question` until unwatch(); 0 when it cannot
    // be watched (nothing is withdrawn then but by the question's own time).
    virtual std::uint64_t watch(int fd, std::shared_ptr<ConnectQuestion> question) = 0;
    // Ends a watch; the question is withdrawn by it no more once this returns.
    virtual void unwatch(std::uint64_t handle) = 0;
};
