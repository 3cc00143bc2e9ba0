#pragma once
// A virtual X display of the test's own (Xvfb) and what the tests ask of it: whether a program's
// top-level window is mapped, how many windows of a title are shown, and a window manager of the
// test's own that drops the first map request of each window, as a manager that is still
// starting may.
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

#include "support/ChildProcess.h"
#include "support/TestEnv.h"

namespace xtest {

// Xvfb on the first free display from 140 on; empty name() when it could not be started.
class VirtualDisplay {
public:
    VirtualDisplay() {
        for (int n = 140 + static_cast<int>(::getpid() % 200); n < 1000; ++n) {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            if (testenv::exists(socket) || testenv::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
            server_ = std::make_unique<testenv::ChildProcess>();
            if (!server_->start("/usr/bin/Xvfb", {":" + std::to_string(n), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                                {}, "/dev/null", "/dev/null"))
                return;
            for (int i = 0; i < 200 && server_->running(); ++i) {
                if (testenv::exists(socket)) {
                    name_ = ":" + std::to_string(n);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
            return;
        }
    }
    ~VirtualDisplay() {
        if (server_ && server_->running()) {
            server_->signal(SIGTERM);
            server_->wait(10000);
        }
    }
    const std::string& name() const { return name_; }

private:
    std::unique_ptr<testenv::ChildProcess> server_;
    std::string name_;
};

// A connection of the test's own to the display.
class Connection {
public:
    explicit Connection(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {}
    ~Connection() { xcb_disconnect(c_); }
    bool ok() const { return xcb_connection_has_error(c_) == 0; }
    xcb_connection_t* get() const { return c_; }
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root; }

private:
    xcb_connection_t* c_;
};

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Whether `w` or a window below it (a manager's frame holds the program's window) has the class.
inline bool hasClass(xcb_connection_t* c, xcb_window_t w, const std::string& cls) {
    Reply<xcb_get_property_reply_t> p(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr),
        &std::free);
    if (!p) return false;
    const char* v = static_cast<const char*>(xcb_get_property_value(p.get()));
    const int n = xcb_get_property_value_length(p.get());
    return std::string(v, static_cast<std::size_t>(n)).find(cls) != std::string::npos;
}

// A window of class `cls` is viewable: mapped, and so are all its ancestors.
inline bool classViewable(xcb_connection_t* c, xcb_window_t parent, const std::string& cls, int depth = 0) {
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr), &std::free);
    if (!tree) return false;
    xcb_window_t* kids = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        Reply<xcb_get_window_attributes_reply_t> a(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, kids[i]), nullptr), &std::free);
        if (!a || a->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        if (hasClass(c, kids[i], cls)) return true;
        if (depth < 2 && classViewable(c, kids[i], cls, depth + 1)) return true;
    }
    return false;
}

// The viewable windows titled `title` directly below `parent` (the top-level windows of a
// display without a window manager).
inline int viewableTitled(xcb_connection_t* c, xcb_window_t parent, const std::string& title) {
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr), &std::free);
    if (!tree) return -1;
    int count = 0;
    xcb_window_t* kids = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        Reply<xcb_get_window_attributes_reply_t> a(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, kids[i]), nullptr), &std::free);
        if (!a || a->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        Reply<xcb_get_property_reply_t> p(
            xcb_get_property_reply(c, xcb_get_property(c, 0, kids[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                                   nullptr),
            &std::free);
        if (!p) continue;
        const char* v = static_cast<const char*>(xcb_get_property_value(p.get()));
        if (std::string(v, static_cast<std::size_t>(xcb_get_property_value_length(p.get()))) == title) ++count;
    }
    return count;
}

// A window manager that takes the map requests over and drops the first of each window, then
// maps the window on every later request; configure requests are done as asked.
class DroppingManager {
public:
    explicit DroppingManager(const std::string& display) : conn_(display) {
        if (!conn_.ok()) return;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_void_cookie_t ck = xcb_change_window_attributes_checked(conn_.get(), conn_.root(), XCB_CW_EVENT_MASK, &mask);
        if (xcb_generic_error_t* e = xcb_request_check(conn_.get(), ck)) {
            std::free(e);
            return;
        }
        running_ = true;
        thread_ = std::thread([this] { serve(); });
    }
    ~DroppingManager() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }
    bool ok() const { return thread_.joinable(); }
    int dropped() const { return dropped_; }
    int honoured() const { return honoured_; }

private:
    void serve() {
        xcb_connection_t* c = conn_.get();
        std::map<xcb_window_t, int> requests;
        while (running_) {
            xcb_generic_event_t* e = xcb_poll_for_event(c);
            if (!e) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            switch (e->response_type & 0x7F) {
            case XCB_MAP_REQUEST: {
                auto* m = reinterpret_cast<xcb_map_request_event_t*>(e);
                if (requests[m->window]++ == 0) {
                    ++dropped_;
                } else {
                    ++honoured_;
                    xcb_map_window(c, m->window);
                }
                break;
            }
            case XCB_CONFIGURE_REQUEST: {
                auto* r = reinterpret_cast<xcb_configure_request_event_t*>(e);
                std::uint32_t values[7];
                int n = 0;
                const std::uint16_t mask = r->value_mask & (XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                                            XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_BORDER_WIDTH);
                if (mask & XCB_CONFIG_WINDOW_X) values[n++] = static_cast<std::uint32_t>(r->x);
                if (mask & XCB_CONFIG_WINDOW_Y) values[n++] = static_cast<std::uint32_t>(r->y);
                if (mask & XCB_CONFIG_WINDOW_WIDTH) values[n++] = r->width;
                if (mask & XCB_CONFIG_WINDOW_HEIGHT) values[n++] = r->height;
                if (mask & XCB_CONFIG_WINDOW_BORDER_WIDTH) values[n++] = r->border_width;
                xcb_configure_window(c, r->window, mask, values);
                break;
            }
            default: break;
            }
            std::free(e);
            xcb_flush(c);
        }
    }

    Connection conn_;
    std::atomic<bool> running_{false};
    std::atomic<int> dropped_{0};
    std::atomic<int> honoured_{0};
    std::thread thread_;
};

} // namespace xtest
