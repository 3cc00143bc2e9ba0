#include "ui/qt/HelpViewer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>
#include <sys/wait.h>
#include <vector>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <xcb/xcb.h>

#include "common/log/DebugLog.h"
#include "platform/error/HResult.h"
#include "platform/process/ChildReaper.h"
#include "platform/process/FindProgram.h"
#include "platform/process/Spawn.h"
#include "platform/text/Utf.h"

namespace ui::qt {

namespace {

constexpr const char16_t* kMethod = u" (CKavoBaseDlg::launchHelp)";
constexpr int kDefaultWaitMs = 10000;
constexpr int kPollMs = 100;

// The top-level windows of the X display: the window manager's client list where it keeps one,
// else the mapped children of the root.
class XWindowWatch : public NewWindowWatch {
public:
    explicit XWindowWatch(xcb_connection_t* c) : c_(c) { before_ = windows(); }

    std::optional<bool> windowCameUp() override {
        std::set<std::uint32_t> ours;
        for (QWindow* w : QGuiApplication::allWindows())
            if (w->handle()) ours.insert(static_cast<std::uint32_t>(w->winId()));
        for (std::uint32_t w : windows())
            if (!before_.count(w) && !ours.count(w)) return true;
        return false;
    }

private:
    std::set<std::uint32_t> windows() const {
        std::set<std::uint32_t> out;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        if (!screen) return out;
        const char kName[] = "_NET_CLIENT_LIST";
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 1, sizeof kName - 1, kName), nullptr), &std::free);
        if (atom && atom->atom != XCB_ATOM_NONE) {
            std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> list(
                xcb_get_property_reply(
                    c_, xcb_get_property(c_, 0, screen->root, atom->atom, XCB_ATOM_WINDOW, 0, 4096), nullptr),
                &std::free);
            if (list && list->type == XCB_ATOM_WINDOW && list->format == 32) {
                const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
                const int n = xcb_get_property_value_length(list.get()) / 4;
                out.insert(ids, ids + n);
                return out;
            }
        }
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(c_, xcb_query_tree(c_, screen->root), nullptr), &std::free);
        if (!tree) return out;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> a(
                xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, children[i]), nullptr), &std::free);
            if (a && a->map_state == XCB_MAP_STATE_VIEWABLE && !a->override_redirect) out.insert(children[i]);
        }
        return out;
    }

    xcb_connection_t* c_;
    std::set<std::uint32_t> before_;
};

// A display that is no X server cannot be asked.
class UnknownWindowWatch : public NewWindowWatch {
public:
    std::optional<bool> windowCameUp() override { return std::nullopt; }
};

std::unique_ptr<NewWindowWatch> displayWindowWatch() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 && x11->connection()) return std::make_unique<XWindowWatch>(x11->connection());
    return std::make_unique<UnknownWindowWatch>();
}

struct Opener {
    pid_t pid;
    std::string program;
    qint64 deadline;
    std::unique_ptr<NewWindowWatch> windows;
    std::function<void()> failed;
};

struct State {
    platform::process::ChildReaper reaper;
    std::vector<std::unique_ptr<Opener>> watched;
    int waitMs = kDefaultWaitMs;
    NewWindowWatchMaker maker;
    QTimer* timer = nullptr;
};

State& state() {
    static State s;
    return s;
}

// A steady clock: the wait does not follow changes of the wall clock.
qint64 nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void poll();

void keepPolling() {
    State& s = state();
    if (!s.timer) {
        // Parented to the application: it goes with it.
        s.timer = new QTimer(QCoreApplication::instance());
        QObject::connect(s.timer, &QTimer::timeout, [] { poll(); });
        QObject::connect(s.timer, &QObject::destroyed, [] { state().timer = nullptr; });
    }
    // Quick while an opener is watched; once a second for viewers that run on.
    s.timer->start(s.watched.empty() ? 1000 : kPollMs);
}

void fail(Opener& o, const char16_t* why) {
    LOG_ERR(kMethod, u"The help viewer %s showed nothing: %s", platform::fromUtf8(o.program), why);
    if (o.failed) o.failed();
}

void poll() {
    State& s = state();
    s.reaper.reap();  // tells each watched opener that ended
    const qint64 now = nowMs();
    std::vector<std::unique_ptr<Opener>> due;
    for (auto it = s.watched.begin(); it != s.watched.end();) {
        if ((*it)->deadline <= now) {
            due.push_back(std::move(*it));
            it = s.watched.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& o : due) {
        // Still running: the viewer itself, if a window came up meanwhile.
        const std::optional<bool> up = o->windows ? o->windows->windowCameUp() : std::nullopt;
        if (up && !*up) fail(*o, u"no window came up within its wait");
    }
    if (s.reaper.running() == 0 && s.watched.empty()) {
        if (s.timer) s.timer->stop();
    } else {
        keepPolling();
    }
}

void ended(pid_t pid, int status) {
    State& s = state();
    auto it = std::find_if(s.watched.begin(), s.watched.end(), [pid](const auto& o) { return o->pid == pid; });
    if (it == s.watched.end()) return;  // after its wait: nothing more to say
    std::unique_ptr<Opener> o = std::move(*it);
    s.watched.erase(it);
    // Collected by someone else: how it ended is not known, so nothing is said on a guess.
    if (status < 0 || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) return;
    if (WIFEXITED(status))
        LOG_ERR(kMethod, u"The help viewer %s ended with status %d", platform::fromUtf8(o->program), WEXITSTATUS(status));
    fail(*o, u"it failed");
}

} // namespace

std::uint32_t startHelpViewer(const HelpCommand& cmd, std::function<void()> failed) {
    // A bare name is looked for on the search path; a path is taken as it is.
    const std::string program =
        cmd.program.find('/') == std::string::npos ? platform::process::findProgram(cmd.program) : cmd.program;
    if (program.empty()) return win32::ERROR_FILE_NOT_FOUND;
    State& s = state();
    auto o = std::make_unique<Opener>();
    // The windows before the opener runs, so that none of its own is taken for an old one.
    o->windows = s.maker ? s.maker() : displayWindowWatch();
    pid_t pid = -1;
    if (const std::uint32_t err = platform::process::spawnProgram(program, cmd.args, pid)) return err;
    o->pid = pid;
    o->program = program;
    o->deadline = nowMs() + s.waitMs;
    o->failed = std::move(failed);
    s.watched.push_back(std::move(o));
    s.reaper.add(pid, [pid](int status) { ended(pid, status); });
    keepPolling();
    return 0;
}

void setHelpViewerWait(int milliseconds) { state().waitMs = milliseconds > 0 ? milliseconds : kDefaultWaitMs; }

void setNewWindowWatchMaker(NewWindowWatchMaker maker) { state().maker = std::move(maker); }

std::size_t helpViewersRunning() { return state().reaper.running(); }

} // namespace ui::qt
