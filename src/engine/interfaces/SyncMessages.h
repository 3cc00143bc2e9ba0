#pragma once
// The messages a run posts to its windows. Data that does not fit into a message waits in the
// notify queue, one item per message.
#include <cstdint>

#include "platform/window/Message.h"

constexpr std::uint32_t WM_SYNC_PREVIEW_FINISHED = platform::window::WM_USER + 100;         // 0x464
constexpr std::uint32_t WM_SYNC_PREVIEW_PROGRESS = platform::window::WM_USER + 101;         // 0x465
constexpr std::uint32_t WM_SYNC_PREVIEWED_SYNC_FINISHED = platform::window::WM_USER + 102;  // 0x466
constexpr std::uint32_t WM_SYNC_SAVE_FINISHED = platform::window::WM_USER + 103;            // 0x467
constexpr std::uint32_t WM_SYNC_SAVE_PROGRESS = platform::window::WM_USER + 104;            // 0x468
constexpr std::uint32_t WM_SYNC_RESTORE_FINISHED = platform::window::WM_USER + 105;         // 0x469
constexpr std::uint32_t WM_SYNC_RESTORE_PROGRESS = platform::window::WM_USER + 106;         // 0x46A
constexpr std::uint32_t WM_SYNC_RESTORE_POINT_DONE = platform::window::WM_USER + 107;       // 0x46B
constexpr std::uint32_t WM_SYNC_RUN_FINISHED = platform::window::WM_USER + 108;             // 0x46C
constexpr std::uint32_t WM_SYNC_TASK_FINISHED = platform::window::WM_USER + 109;            // 0x46D
constexpr std::uint32_t WM_SYNC_TASK_PROGRESS = platform::window::WM_USER + 110;            // 0x46E
constexpr std::uint32_t WM_SYNC_TASK_STARTED = platform::window::WM_USER + 111;             // 0x46F

static_assert(WM_SYNC_PREVIEW_FINISHED == 0x464 && WM_SYNC_TASK_STARTED == 0x46F);
