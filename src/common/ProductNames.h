#pragma once
// The maker, product and version folder names that every program uses. One spelling.

namespace product {

constexpr const char* kMaker = "BRIMVALE";
constexpr const char* kClientProduct = "Duvanel";
constexpr const char* kServerProduct = "Kestrom";
constexpr const char* kVersionFolder = "2.0";

// Registry key paths (compared without regard to case).
constexpr const char16_t* kClientRegKey = u"Software\\Brimvale\\Duvanel";
constexpr const char16_t* kServerRegKey = u"Software\\Brimvale\\Kestrom";
// The installed version: a text value of each product's key in the machine-wide registry,
// written by the build and install steps.
constexpr const char16_t* kCurrentVersionValue = u"CurrentVersion";

// One interactive client per user: the client's named mutex, and the class of the window the
// holder listens on; a second start sends it kActivateMessage and ends.
constexpr const char16_t* kClientInstanceMutex = u"BRIMVALE_Duvanel_v2_Mutex";
constexpr const char16_t* kClientWindowClass = u"BRIMVALE_DUVANEL_V2_PROP";
constexpr const char16_t* kActivateMessage = u"activate";
// A scheduled client that stored a task's run result tells the interactive client with this, so
// that its window shows the result (and does not write its older one back over it).
constexpr const char16_t* kRunResultsMessage = u"results";

// The named mutex that serialises changes of the restore-point sizes ("CURRENT SIZE" here, and
// the same count kept on a sharing server) between the threads and processes of one user.
constexpr const char16_t* kRestoreSizeMutex = u"Local\\DVU_Reg_Access_Exclusive_Object";

// Program names.
constexpr const char* kClientProgram = "DuvaUtil";
constexpr const char* kServerProgram = "DVUServer";
constexpr const char* kSchedulerProgram = "BrvSyncScheduler";
constexpr const char* kCleanupProgram = "Sweepro";

} // namespace product
