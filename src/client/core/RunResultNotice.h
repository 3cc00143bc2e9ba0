#pragma once
// Between the clients of one user: a scheduled client runs beside an interactive one, and the
// task file it writes at the end of its run is one the interactive window has loaded. Told, the
// interactive window takes the new result into its row instead of keeping (and later storing)
// the one it loaded.
#include <cstdint>

// Tells the interactive client's window, if one listens, that run results were stored, and
// waits until it has taken them in, at most kRunResultNoticeWaitMs. Failures are only logged.
void tellInteractiveClientOfRunResults();

constexpr std::uint32_t kRunResultNoticeWaitMs = 2000;
