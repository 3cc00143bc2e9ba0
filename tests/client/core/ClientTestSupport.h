#pragma once
// Shared pieces of the client logic's tests: message boxes answered by script, the registry
// lock that outlives the per-test homes (the restore-point tests' one), receivers of window
// classes (the scheduler's), folder icons recorded by control, the English UI-string file, and
// times built from their parts.
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "client/core/TaskDialogModel.h"
#include "engine/restore/RestoreTestSupport.h"
#include "engine/uistrings/IniFileMgr.h"
#include "engine/uistrings/StringTable.h"
#include "engine/uistrings/UiStartup.h"
#include "engine/schedule/SchedulerWindow.h"
#include "platform/ipc/ClassWindow.h"
#include "platform/text/Utf.h"
#include "platform/window/PromptService.h"
#include "support/TestEnv.h"
#include "support/TestText.h"

namespace clienttest {

using testenv::u16;
using testenv::u8;

// Message boxes: each is recorded and answered with the next scripted answer (OK when none).
class ScriptedPrompt : public platform::window::IPromptService {
public:
    struct Box {
        std::u16string text, caption;
        std::uint32_t type;
        platform::window::WindowHandle owner;
    };
    std::vector<Box> shown;
    std::deque<int> answers;
    // Runs inside each box, before it is answered.
    std::function<void()> onAsk;

    ScriptedPrompt() : saved_(platform::window::promptService()) { platform::window::setPromptService(this); }
    ~ScriptedPrompt() override { platform::window::setPromptService(saved_); }

    int messageBox(platform::window::WindowHandle owner, std::u16string_view text, std::u16string_view caption,
                   std::uint32_t type) override {
        shown.push_back({std::u16string(text), std::u16string(caption), type, owner});
        if (onAsk) onAsk();
        if (answers.empty()) return platform::window::IDOK;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    bool callableFromAnyThread() const override { return true; }

    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const Box& b : shown) out.push_back(u8(b.text));
        return out;
    }

private:
    platform::window::IPromptService* saved_;
};

// A window class as a test holds it: counts the messages of one name it gets, and runs
// `onMessage` (on its own thread) for each before it answers.
class ClassReceiver {
public:
    ClassReceiver(std::u16string_view className, std::u16string_view message, std::function<void()> onMessage = {})
        : message_(message), onMessage_(std::move(onMessage)) {
        EXPECT_EQ(platform::ipc::ClassWindow::create(className, window_), 0u);
        thread_ = std::thread([this] { loop(); });
    }
    ~ClassReceiver() {
        stop_ = true;
        thread_.join();
    }
    int count() const { return count_.load(); }

private:
    void loop() {
        while (!stop_) {
            std::vector<pollfd> fds;
            window_.addPollFds(fds);
            if (::poll(fds.data(), fds.size(), 20) > 0)
                window_.serve([this](std::u16string_view message) {
                    if (message != message_) return 0u;
                    if (onMessage_) onMessage_();
                    ++count_;
                    return 0u;
                });
        }
    }

    std::u16string message_;
    std::function<void()> onMessage_;
    platform::ipc::ClassWindow window_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> count_{0};
};

// The scheduler's window as a test holds it: counts the reload messages it gets.
class SchedulerReceiver : public ClassReceiver {
public:
    SchedulerReceiver() : ClassReceiver(kSchedulerWindowClass, kSchedulerReloadMessage) {}
    int reloads() const { return count(); }
};

// The icons the task dialog asked for, by control: "default", "path:<path>" or
// "record:<icon file>|<path>".
class RecordedIcons : public ITaskDialogIcons {
public:
    std::map<std::int32_t, std::string> shown;
    void showDefaultIcon(std::int32_t id) override { shown[id] = "default"; }
    void showPathIcon(std::int32_t id, const std::u16string& path) override { shown[id] = "path:" + u8(path); }
    void showRecordIcon(std::int32_t id, const _FOLDER_ICON& icon, const std::u16string& path) override {
        shown[id] = "record:" + u8(icon.iconFile) + "|" + u8(path);
    }
};

// Seconds since 1970 of a UTC time.
inline std::int64_t utc(int year, int month, int day, int hour, int minute) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    return static_cast<std::int64_t>(timegm(&tm));
}

// Seconds since 1970 of a local time (daylight saving as the zone has it).
inline std::int64_t localTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

// The English UI-string file written beside a program folder of the scope's own and read.
class EnglishUiFile {
public:
    EnglishUiFile() {
        ini_->setProgramFolder(u16(program_.path()));
        ini_->setLanguage(kLangEnglishUS);
        EXPECT_EQ(initUIStringTable(false, u""), S_OK);
    }
    ~EnglishUiFile() {
        ini_->initialize(savedPath_);
        ini_->setProgramFolder(savedFolder_);
        ini_->setLanguage(savedLanguage_);
    }

private:
    testenv::TempDir program_;
    CIniFileMgr* ini_ = CIniFileMgr::getInstance();
    std::u16string savedPath_ = ini_->path();
    std::u16string savedFolder_ = ini_->programFolder();
    LANGID savedLanguage_ = ini_->language();
};

// A text as the dialogs show it (the built-in English one when no UI-string file has it).
inline std::string uiText(const char* section, const char* key) {
    return u8(CIniFileMgr::getInstance()->readText(u16(section), u16(key)));
}

} // namespace clienttest
