#pragma once
// The windows the screenshot program knows: each with a name, a fixture that sets up what the
// window needs (texts, files, settings) for as long as it is open, the window itself made at the
// current scale, and what to do once it is up (focus, pressed faces).
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CKavoBaseDlg;
class QWidget;

namespace screens {

struct Screen {
    std::string name;
    // Held while the window is open; may be null.
    std::function<std::shared_ptr<void>()> fixture;
    std::function<std::unique_ptr<CKavoBaseDlg>()> make;
    std::function<void(CKavoBaseDlg&)> prepare;
    // A menu the window pops up, shot and checked in its place (the window stays behind it).
    std::function<QWidget*(CKavoBaseDlg&)> popup;
};

class ScreenRegistry {
public:
    void add(Screen screen) { screens_.push_back(std::move(screen)); }
    const std::vector<Screen>& screens() const { return screens_; }

private:
    std::vector<Screen> screens_;
};

// Each window family registers itself here.
void registerGalleryScreens(ScreenRegistry& registry);
void registerTaskEditScreens(ScreenRegistry& registry);
void registerRunDialogScreens(ScreenRegistry& registry);
void registerMainWindowScreens(ScreenRegistry& registry);
void registerRemoteScreens(ScreenRegistry& registry);

// A temp home (HOME and the XDG folders) and the English UI-string file, for one window.
std::shared_ptr<void> englishHomeFixture();

} // namespace screens
