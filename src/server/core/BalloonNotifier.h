#pragma once
// Tells the server's user that a client connected: the windows show a balloon at the
// notification icon; without a display the debug log gets the line instead.
#include "server/core/ServerConfig.h"

class IBalloonNotifier {
public:
    virtual ~IBalloonNotifier();
    virtual void showBalloon(const _DUVA_HOST_ITEM& host) = 0;
};

// "%s connected." (DLG_KREL_BALLOON) with the client's computer name, at level INF.
class CLogBalloonNotifier final : public IBalloonNotifier {
public:
    void showBalloon(const _DUVA_HOST_ITEM& host) override;
};
