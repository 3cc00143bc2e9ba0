// Runs one file task through the sync manager without windows: the main thread plays the
// window thread, questions and message boxes are answered from a script, and every message the
// run posts is recorded. Prints the run's time and result on one line.
//
//   DuvaSyncBench --folder1 SRC --folder2 DST [--direction 1|2|3] [--ask] [--keep-restore]
//                 [--port N] [--answers FILE] [--messages FILE]
//
// A Folder 2 in the remote form (\\host\path on the server) makes a remote task (transfer type
// 2) through a sharing server that trusts this home's identity; --port sets the client's port
// for it.
//
// An answers file holds one answer per line, used in order for its kind:
//   delete <choice> [all]     overwrite <choice> [all]     prompt yes|no
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dataio/RemotePath.h"
#include "engine/interfaces/Interface.h"
#include "engine/interfaces/InterfaceItemDlg.h"
#include "engine/interfaces/SyncMessages.h"
#include "engine/interfaces/SyncNotifyQueue.h"
#include "engine/syncmgr/SyncManager.h"
#include "engine/uistrings/UiStartup.h"
#include "net/ClientPort.h"
#include "platform/text/Utf.h"
#include "platform/window/PromptService.h"
#include "platform/window/Window.h"

namespace {

using platform::window::Message;
using platform::window::WindowHandle;

struct Options {
    // Only the two folders must be given. A port of 0 means that the client's port is left alone.
    std::string folder1, folder2, answers, messages;
    std::uint32_t direction = SYNC_DIRECTION_1_TO_2;
    bool ask = false;
    bool keepRestore = false;
    int port = 0;
};

struct Answer {
    std::int32_t choice = 0;
    std::int32_t doForAll = 0;
};

// One queue per kind, so the file's order counts only among answers of the same kind; delete and
// overwrite lines may be mixed freely.
struct Script {
    std::deque<Answer> deletes, overwrites;
    std::deque<int> prompts;
};

// Blank lines are skipped and an unknown first word fails the whole file. "overwrite 2 all"
// becomes choice 2 with doForAll 1, and "delete 1" becomes choice 1 with doForAll 0.
bool loadScript(const std::string& path, Script& script) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind, value, all;
        if (!(words >> kind)) continue;
        words >> value >> all;
        if (kind == "prompt") {
            // Anything but "yes" counts as no, a missing word included.
            script.prompts.push_back(value == "yes" ? platform::window::IDYES : platform::window::IDNO);
        } else if (kind == "delete" || kind == "overwrite") {
            Answer a{static_cast<std::int32_t>(std::atoi(value.c_str())), all == "all" ? 1 : 0};
            (kind == "delete" ? script.deletes : script.overwrites).push_back(a);
        } else {
            return false;
        }
    }
    return true;
}

// Every message the run posted, in the order handled.
struct Recorder {
    std::vector<std::string> lines;
    void add(const char* window, const Message& m) {
        char buf[128];
        // A message 0x400 with parameters 1 and 0 for the main window reads "main 0x400 1 0". The
        // first parameter prints unsigned, the second signed; the longest line fits well within
        // the buffer.
        std::snprintf(buf, sizeof buf, "%s 0x%X %llu %lld", window, m.message,
                      static_cast<unsigned long long>(m.wParam), static_cast<long long>(m.lParam));
        lines.emplace_back(buf);
    }
};

// Plays the main window for the engine: it answers the conflict questions and notes the end of the
// run, which main's message loop watches for through finished.
class BenchMain : public CInterface {
public:
    BenchMain(Script& script, Recorder& recorder)
        : script_(script), recorder_(recorder), window_([this](const Message& m) {
              recorder_.add("main", m);
              // The message is recorded first, so the one that ends the run is in the list too.
              // Its wParam carries success.
              if (m.message == WM_SYNC_RUN_FINISHED) {
                  finished = true;
                  success = m.wParam != 0;
              }
              return std::intptr_t{0};
          }) {}

    bool finished = false;
    bool success = false;
    // Counts delete and overwrite questions, also those with no answer left in the script; message
    // boxes are not counted.
    int questions = 0;

    WindowHandle getWindowHandle() override { return window_.handle(); }
    HRESULT confirmDelete(_DUVA_DELETE_CONFLICT* q) override { return answer(q, script_.deletes); }
    HRESULT confirmOverwrite(_DUVA_OVERWRITE_CONFLICT* q) override { return answer(q, script_.overwrites); }

private:
    // Answered on the window thread, as a dialog would be.
    template <class Q>
    HRESULT answer(Q* q, std::deque<Answer>& answers) {
        // The lambda holds q and the queue by reference, so the call must not return before it has
        // run. Changing the counter and the queues only on the window's thread spares them a lock.
        platform::window::callOnWindowThread(window_.handle(), [&] {
            ++questions;
            // With the script used up, q keeps the values it came with and S_OK still goes back,
            // so the engine goes on with those.
            if (answers.empty()) return;
            q->choice = answers.front().choice;
            q->doForAll = answers.front().doForAll;
            answers.pop_front();
        });
        return S_OK;
    }

    Script& script_;
    Recorder& recorder_;
    // Declared last, so the references its callback uses are set before the window is made and the
    // window is destroyed first.
    platform::window::ScopedWindow window_;
};

// Plays the task's row in the list. The progress calls do nothing, so no drawing enters the
// measured time.
class BenchRow : public CInterfaceItemDlg {
public:
    explicit BenchRow(Recorder& recorder)
        : recorder_(recorder), window_([this](const Message& m) {
              recorder_.add("row", m);
              // The message only announces the result; the result itself is taken off the shared
              // queue here, and main prints its item count after the run.
              if (m.message == WM_SYNC_TASK_FINISHED) CSyncNotifyQueue::getInstance()->popTaskResult(result);
              return std::intptr_t{0};
          }) {}

    _DUVA_TASK_RESULT result;

    void startTaskProgress() override {}
    void updateTaskProgress(std::int32_t, std::uint32_t) override {}
    void finishTaskProgress(std::int64_t, std::uint32_t) override {}
    WindowHandle getWindowHandle() override { return window_.handle(); }

private:
    Recorder& recorder_;
    platform::window::ScopedWindow window_;
};

class ScriptedPrompt : public platform::window::IPromptService {
public:
    explicit ScriptedPrompt(Script& script) : script_(script) {}
    // The text and buttons asked for are ignored. An empty list gives No, so a run never waits for
    // a person.
    int messageBox(WindowHandle, std::u16string_view, std::u16string_view, std::uint32_t) override {
        if (script_.prompts.empty()) return platform::window::IDNO;
        int a = script_.prompts.front();
        script_.prompts.pop_front();
        return a;
    }

private:
    Script& script_;
};

// An option with a value takes the next argument and moves i past it. If that argument is missing,
// no branch matches and the parse fails, as for an unknown option.
bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        std::string value;
        if (a == "--folder1" && next(o.folder1)) continue;
        if (a == "--folder2" && next(o.folder2)) continue;
        if (a == "--answers" && next(o.answers)) continue;
        if (a == "--messages" && next(o.messages)) continue;
        if (a == "--port" && next(value)) {
            o.port = std::atoi(value.c_str());
            continue;
        }
        if (a == "--direction" && next(value)) {
            o.direction = static_cast<std::uint32_t>(std::atoi(value.c_str()));
            continue;
        }
        if (a == "--ask") {
            o.ask = true;
            continue;
        }
        if (a == "--keep-restore") {
            o.keepRestore = true;
            continue;
        }
        return false;
    }
    return !o.folder1.empty() && !o.folder2.empty();
}

} // namespace

// Exits with 2 for bad arguments, answers or port, with 1 when the start or the run fails, and
// with 0 when the run reports success.
int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s --folder1 SRC --folder2 DST [--direction 1|2|3] [--ask] [--keep-restore] "
                     "[--port N] [--answers FILE] [--messages FILE]\n",
                     argv[0]);
        return 2;
    }
    Script script;
    if (!options.answers.empty() && !loadScript(options.answers, script)) {
        std::fprintf(stderr, "cannot read the answers in %s\n", options.answers.c_str());
        return 2;
    }
    if (options.port != 0 && FAILED(setClientPort(options.port))) {
        std::fprintf(stderr, "cannot set the port %d\n", options.port);
        return 2;
    }
    if (FAILED(initUIStringTable(false, u""))) {
        std::fprintf(stderr, "no UI-string file\n");
        return 1;
    }
    Recorder recorder;
    ScriptedPrompt prompt(script);
    // The service is a pointer to a local object, so each return below first sets it back to null.
    platform::window::setPromptService(&prompt);
    // Both windows are made before the manager and so outlive it; the manager and the task hold
    // pointers to them.
    BenchMain mainWindow(script, recorder);
    BenchRow row(recorder);

    _DUVA_TASK_DATA task;
    task.taskNo = 1;
    task.taskName = u"bench";
    task.folder1 = platform::fromUtf8(options.folder1);
    task.folder2 = platform::fromUtf8(options.folder2);
    task.direction = options.direction;
    task.dataType = DATA_TYPE_FILE;
    // Folder 2 alone decides between a local and a remote task.
    task.transferType = remote_path::isRemote(task.folder2) ? TRANSFER_TYPE_REMOTE : TRANSFER_TYPE_LOCAL;
    task.enabled = 1;
    // Without --ask the task uses its default actions; with it, conflicts can come to BenchMain
    // and be answered from the script.
    task.useDefaultActions = options.ask ? 0 : 1;
    task.deleteRedundant = 1;
    task.overwriteNewer = 1;
    task.keepRestorePoints = options.keepRestore ? 1 : 0;
    task.rowLink = &row;

    // Stays 1 unless a run finishes with success.
    int exitCode = 1;
    {
        // The block ends the manager's life before the prompt service is withdrawn.
        CSyncManager manager;
        HRESULT hr = manager.initialize(&mainWindow);
        if (FAILED(hr)) {
            std::fprintf(stderr, "initialize: 0x%08X\n", static_cast<unsigned>(hr));
            platform::window::setPromptService(nullptr);
            return 1;
        }
        // Starts after initialize, so the time covers startSync up to the handling of the finished
        // message, without the manager's set-up.
        const auto start = std::chrono::steady_clock::now();
        hr = manager.startSync({task}, 0);
        if (FAILED(hr)) {
            std::fprintf(stderr, "startSync: 0x%08X\n", static_cast<unsigned>(hr));
        } else {
            // Messages posted by the run reach the two windows only through this loop. If
            // getMessage returns false first, success is still false and the exit code is 1.
            Message msg;
            while (!mainWindow.finished && platform::window::getMessage(msg)) platform::window::dispatchMessage(msg);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("seconds=%.3f success=%d items=%u questions=%d messages=%zu\n", seconds,
                        mainWindow.success ? 1 : 0, row.result.itemsCompleted, mainWindow.questions,
                        recorder.lines.size());
            exitCode = mainWindow.success ? 0 : 1;
        }
        // Reached whether or not startSync succeeded.
        manager.uninitialize();
    }
    platform::window::setPromptService(nullptr);
    // Written after the run, so the file costs no measured time.
    if (!options.messages.empty()) {
        std::ofstream out(options.messages);
        for (const std::string& line : recorder.lines) out << line << '\n';
    }
    return exitCode;
}
