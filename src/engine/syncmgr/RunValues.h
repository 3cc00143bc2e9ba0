#pragma once
// Values the engine's run shares between its parts and with the windows.
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/sync/ManualResetEvent.h"

// The pause event: the worker waits on it before every pair and every preview progress item;
// a window resets it to hold the worker while it asks the user something, and sets it again.
// Null while the engine is not initialised.
std::shared_ptr<platform::sync::ManualResetEvent> pauseEvent();
void openPauseEvent();  // signalled
void closePauseEvent();
// Waits while the pause event is reset (returns at once without one).
void waitWhilePaused();

// The file operations a previewed sync will carry out: the previewed tasks' planned totals,
// plus or minus one for each pair the user ticks or unticks.
std::atomic<std::uint32_t>& runSelectedTotal();
// The done counters of the tasks a previewed sync has finished.
std::atomic<std::uint32_t>& runDoneOffset();
