#pragma once
// The help viewer: the desktop's opener, found on the search path, started on the help file and
// watched on the GUI thread. An opener that ends with a failure, or is still running at the end
// of its wait while no new window came up on the display, has shown nothing: the caller is told,
// so that Help never does nothing without a word. Every child started here is reaped, those
// still running after their wait included (an opener that runs the viewer in the foreground).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "ui/core/DialogStrings.h"

namespace ui::qt {

// Whether a window of another program came up on the display since the watch was made.
class NewWindowWatch {
public:
    virtual ~NewWindowWatch() = default;
    // Nullopt when the display cannot tell (no X server): then nothing is said on a guess.
    virtual std::optional<bool> windowCameUp() = 0;
};
using NewWindowWatchMaker = std::function<std::unique_ptr<NewWindowWatch>()>;

// Starts the opener and watches it; `failed` runs on the GUI thread when it turned out not to
// show the file. 0 when it started, else the Win32 error of the start (then nothing is watched).
std::uint32_t startHelpViewer(const HelpCommand& cmd, std::function<void()> failed);

// How long an opener may run before a window of it must be up; the default is 10 seconds.
void setHelpViewerWait(int milliseconds);
// How new windows are seen (tests); empty: the X server's top-level windows.
void setNewWindowWatchMaker(NewWindowWatchMaker maker);
// Children started here and not reaped yet.
std::size_t helpViewersRunning();

} // namespace ui::qt
