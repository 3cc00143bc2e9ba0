// windowshot: saves a picture of another program's top-level window on the X display. It waits
// (bounded) until a mapped top-level window whose title is the one given appears and has drawn
// itself, then writes its pixels as a PNG. scripts/run.sh uses it to show the client working
// on a machine without a display of its own.
//
//   windowshot <title> <file.png> [seconds to wait, default 20]
//   windowshot --probe     exit code 0 when the display answers
//   windowshot --keys <title> <key>...
//                          gives that window the keyboard once it shows (within 20 s), then
//                          presses and releases the keys (Menu, Down, Up, Return, Escape, Tab,
//                          Space, F1) one after another, as a keyboard would: how the package
//                          check opens a program's menus and dialogs without a mouse
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QImage>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace {

template <class T>
struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter<T>>;

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    Reply<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::string titleOf(xcb_connection_t* c, xcb_window_t w, xcb_atom_t netName, xcb_atom_t utf8) {
    for (auto [property, type] : {std::pair{netName, utf8}, std::pair{xcb_atom_t(XCB_ATOM_WM_NAME), xcb_atom_t(XCB_ATOM_ANY)}}) {
        if (property == XCB_ATOM_NONE) continue;
        Reply<xcb_get_property_reply_t> r(
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 1024), nullptr));
        if (r && xcb_get_property_value_length(r.get()) > 0)
            return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                               static_cast<std::size_t>(xcb_get_property_value_length(r.get())));
    }
    return {};
}

// The topmost mapped child of the root with that title (a message box over its window of the same
// title), or XCB_WINDOW_NONE.
xcb_window_t findWindow(xcb_connection_t* c, xcb_window_t root, const std::string& title) {
    const xcb_atom_t netName = atom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree) return XCB_WINDOW_NONE;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    // Children come bottom to top.
    for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i) {
        Reply<xcb_get_window_attributes_reply_t> attrs(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr));
        if (!attrs || attrs->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        if (titleOf(c, children[i], netName, utf8) == title) return children[i];
    }
    return XCB_WINDOW_NONE;
}

QImage grab(xcb_connection_t* c, xcb_window_t w) {
    Reply<xcb_get_geometry_reply_t> geo(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
    if (!geo || geo->width == 0 || geo->height == 0) return {};
    Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, geo->width, geo->height, ~0u), nullptr));
    if (!image || (image->depth != 24 && image->depth != 32)) return {};
    const int bytes = xcb_get_image_data_length(image.get());
    if (bytes < geo->width * geo->height * 4) return {};
    // 32 bits a pixel, blue first: Qt's RGB32 on a little-endian machine.
    QImage view(xcb_get_image_data(image.get()), geo->width, geo->height, geo->width * 4, QImage::Format_RGB32);
    return view.copy();
}

// A window that has drawn itself holds more than one colour.
bool drawn(const QImage& image) {
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            if (image.pixel(x, y) != first) return true;
    return false;
}

struct KeyName {
    const char* name;
    std::uint32_t keysym;
};
constexpr KeyName kKeys[] = {{"Menu", 0xff67},   {"Down", 0xff54}, {"Up", 0xff52}, {"Return", 0xff0d},
                             {"Escape", 0xff1b}, {"Tab", 0xff09},  {"F1", 0xffbe}, {"Space", 0x20}};

// The first key code whose unshifted symbol is `keysym`, or 0.
xcb_keycode_t keycodeOf(xcb_connection_t* c, std::uint32_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr));
    if (!map || map->keysyms_per_keycode == 0) return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    for (int i = 0; i < count; ++i)
        if (syms[i * map->keysyms_per_keycode] == keysym) return static_cast<xcb_keycode_t>(setup->min_keycode + i);
    return 0;
}

// As a keyboard would: through the server's test extension, to the window that has the focus.
void sendKey(xcb_connection_t* c, xcb_window_t root, xcb_keycode_t code) {
    xcb_test_fake_input(c, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_test_fake_input(c, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, root, 0, 0, 0);
    // A round trip: the server has taken the key before we go on (or go).
    Reply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

int pressKeys(xcb_connection_t* c, xcb_window_t root, const std::string& title, char** keys, int count) {
    std::vector<xcb_keycode_t> codes;
    for (int i = 0; i < count; ++i) {
        const KeyName* key = nullptr;
        for (const KeyName& k : kKeys)
            if (std::strcmp(k.name, keys[i]) == 0) key = &k;
        const xcb_keycode_t code = key ? keycodeOf(c, key->keysym) : 0;
        if (code == 0) {
            std::fprintf(stderr, "windowshot: no key \"%s\" on this display\n", keys[i]);
            return 2;
        }
        codes.push_back(code);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    xcb_window_t w = XCB_WINDOW_NONE;
    while ((w = findWindow(c, root, title)) == XCB_WINDOW_NONE && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (w == XCB_WINDOW_NONE) {
        std::fprintf(stderr, "windowshot: no window \"%s\" within 20 s\n", title.c_str());
        return 1;
    }
    // Without a window manager nobody gives the window the keyboard: do as one would on a click,
    // then leave time for the window to take the focus, and for each key's effect (a menu) to show.
    // The keys go to whichever window has the focus then, as a keyboard's do (a menu it opened).
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
    xcb_flush(c);
    for (xcb_keycode_t code : codes) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        sendKey(c, root, code);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // --probe: only whether the display answers.
    if (argc == 2 && std::strcmp(argv[1], "--probe") == 0) {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        const bool ok = c && xcb_connection_has_error(c) == 0;
        if (c) xcb_disconnect(c);
        return ok ? 0 : 1;
    }
    const bool keys = argc >= 4 && std::strcmp(argv[1], "--keys") == 0;
    if (!keys && (argc < 3 || argc > 4)) {
        std::fprintf(stderr, "usage: windowshot <title> <file.png> [seconds] | windowshot --probe | "
                             "windowshot --keys <title> <key>...\n");
        return 2;
    }
    const std::string title = argv[1];
    const int seconds = argc == 4 ? std::atoi(argv[3]) : 20;
    int screen = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    if (!c || xcb_connection_has_error(c)) {
        std::fprintf(stderr, "windowshot: no X display\n");
        return 1;
    }
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screen && it.rem; ++i) xcb_screen_next(&it);
    const xcb_window_t root = it.data->root;
    if (keys) {
        const int rc = pressKeys(c, root, argv[2], argv + 3, argc - 3);
        xcb_disconnect(c);
        return rc;
    }

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    QImage image;
    while (std::chrono::steady_clock::now() < end) {
        const xcb_window_t w = findWindow(c, root, title);
        if (w != XCB_WINDOW_NONE) {
            // Give it a moment to finish drawing, then take it once it shows something.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            image = grab(c, w);
            if (!image.isNull() && drawn(image)) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    xcb_disconnect(c);
    if (image.isNull()) {
        std::fprintf(stderr, "windowshot: no window \"%s\" within %d s\n", title.c_str(), seconds);
        return 1;
    }
    if (!image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "windowshot: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
