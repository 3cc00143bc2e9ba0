#pragma once
// The prompt of a server without a display: there is nobody to ask, so every client that is not
// trusted is denied at once (and the denial logged with its address, computer and user).
#include "server/core/ConnectPrompt.h"

class CHeadlessPrompt final : public IConnectPrompt {
public:
    ConnectAnswer ask(const _DUVA_HOST_ITEM& host, ConnectQuestion& question) override;
    void cancelAll() override {}
};
