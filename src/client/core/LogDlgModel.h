#pragma once
// The log viewer's logic: a task's log read as UTF-8 without its byte-order mark, its lines'
// time stamps in the locale's form, and Clear,
// which moves the log to a backup name beside it and empties the view. Clear is refused while
// a run holds the task (its lock), since that run would go on writing into the moved file.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/error/HResult.h"
#include "ui/core/DialogStrings.h"
#include "ui/core/IDialogItems.h"

class LogDlgModel {
public:
    enum : std::int32_t { IDC_VIEW = 1201, IDC_CLOSE = 1143, IDC_CLEAR = 1344, IDC_FILLER = 1019 };

    // Milliseconds since the system started, in 32 bits (tests give their own).
    using TickSource = std::function<std::uint32_t()>;

    explicit LogDlgModel(IDialogItems& items, TickSource ticks = {});

    // Remembers the task and reads its log; a missing or unreadable log leaves the text empty.
    void setMember(std::int32_t taskNo, std::u16string taskName);
    HRESULT loadUIStrings();
    // Once the controls exist: the texts and the log into the view.
    void initDialog();
    // Close and Clear.
    void onCommand(std::int32_t id);
    // Moves the log away and empties the view. A refusal or a failed move keeps the text and
    // is shown; nothing happens when the log's name cannot be had.
    HRESULT clear();

    void setWindow(platform::window::WindowHandle window) { window_ = window; }
    const std::u16string& logText() const { return text_; }
    const std::u16string& title() const { return title_; }
    // The name of the last backup Clear made.
    const std::u16string& backupName() const { return backup_; }

    // <path>.<eight upper-case hex digits of `ticks`>.bak
    static std::u16string backupNameOf(const std::u16string& path, std::uint32_t ticks);
    // The log as the viewer shows it: each line's time stamp in the locale's short date and time
    // form, as every window writes a date (the file keeps its own stamps).
    static std::u16string withLocaleTimes(const std::u16string& log);
    // The file's text: UTF-8 with its byte-order mark taken off.
    static HRESULT readLogText(const std::u16string& path, std::u16string& text);

private:
    IDialogItems& items_;
    TickSource ticks_;
    platform::window::WindowHandle window_;
    DialogStrings strings_{u"DLG_LOG"};
    std::int32_t taskNo_ = -1;
    std::u16string taskName_;
    std::u16string text_;
    std::u16string title_;
    std::u16string backup_;
};
