/*
 * Logs n lines from a shared library and sums the results.
 */
#include "common/Export.h"
#include "common/log/DebugLog.h"

DUVA_EXPORT int probeLibraryLog(int n) {
    int total = 0;
    for (int i = 0; i < n; ++i) total += LOG_INF(u" (CProbeLibrary::log)", u"library line %d", i);
    return total;
}
