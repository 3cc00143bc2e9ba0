#pragma once
// A task row of the main window with a window of its own, for runs and the UI manager's entries
// where no main window shows them: what the engine posts to the row goes to the handler (none:
// dropped); the row itself shows nothing.
#include <cstdint>
#include <functional>
#include <utility>

#include "client/core/TaskRow.h"
#include "platform/window/Window.h"

namespace testenv {

class WindowedTaskRow : public ITaskRow {
public:
    using Handler = std::function<void(const platform::window::Message&)>;

    explicit WindowedTaskRow(Handler onMessage = {})
        : onMessage_(std::move(onMessage)), window_([this](const platform::window::Message& m) {
              if (onMessage_) onMessage_(m);
              return std::intptr_t{0};
          }) {}

    void startTaskProgress() override {}
    void updateTaskProgress(std::int32_t, std::uint32_t) override {}
    void finishTaskProgress(std::int64_t, std::uint32_t) override {}
    platform::window::WindowHandle getWindowHandle() override { return window_.handle(); }
    void setTaskEntry(const _UI_TASK_ENTRY&) override {}
    void updateIcons() override {}
    void setTaskNameColor(std::uint32_t) override {}
    void invalidate() override {}

private:
    Handler onMessage_;
    platform::window::ScopedWindow window_;
};

} // namespace testenv
