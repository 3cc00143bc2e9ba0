/*
 * Every balloon looks its format text up anew through the string manager, and a failed lookup
 * drops that message without touching the caller.
 */
#include "server/core/BalloonNotifier.h"

#include "common/log/DebugLog.h"
#include "engine/uistrings/IniFileMgr.h"
#include "platform/text/Format.h"

IBalloonNotifier::~IBalloonNotifier() = default;

void CLogBalloonNotifier::showBalloon(const _DUVA_HOST_ITEM& host) {
    std::u16string format;
    if (FAILED(CIniFileMgr::getInstance()->readFormat(u"DLG_KREL", u"DLG_KREL_BALLOON", "s", format))) return;
    LOG_INF(u" (CLogBalloonNotifier::showBalloon)", u"%s", platform::format(format, host.hostName));
}
