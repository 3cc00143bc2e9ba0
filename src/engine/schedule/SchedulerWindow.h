#pragma once
// How the client reaches the scheduler: the class of its hidden window and the registered
// message that makes it read the schedule file again.
constexpr char16_t kSchedulerWindowClass[] = u"BRIMVALE Duvanel Scheduler Class";
constexpr char16_t kSchedulerReloadMessage[] = u"BRIMVALE_Duvanel_v2_Scheduler";
