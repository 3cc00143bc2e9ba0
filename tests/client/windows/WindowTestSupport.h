#pragma once
// Pieces of the client window tests on Qt: a window of ours that takes part in a run as the
// main window does (its conflict questions are the real dialogs), finding the dialogs that are
// open, and the layout checks at the three scales.
#include <QAbstractButton>
#include <QApplication>
#include <QPointer>

#include "client/core/RunDialogTestSupport.h"
#include "client/windows/ConflictQuestion.h"
#include "support/qt/QtTestSupport.h"
#include "support/qt/QtUi.h"
#include "ui/qt/KavoBaseDlg.h"
#include "ui/qt/LayoutInspector.h"
#include "ui/qt/MessageBoxDlg.h"
#include "ui/qt/QtText.h"

namespace windowtest {

// The main window's part in a run: the engine posts to it, asks its questions over it, and it
// counts how often it was painted.
class HostWindow : public CKavoBaseDlg, public CInterface {
public:
    HostWindow() : CKavoBaseDlg(definition()) { resize(400, 300); }
    static const DialogDef& definition() {
        static const DialogDef def{9500, u"DLG_MAIN", 400, 300, KeyRule::Swallow, false, {}};
        return def;
    }
    platform::window::WindowHandle getWindowHandle() override { return CKavoBaseDlg::getWindowHandle(); }
    HRESULT confirmDelete(_DUVA_DELETE_CONFLICT* q) override { return askDeleteQuestion(CKavoBaseDlg::getWindowHandle(), q); }
    HRESULT confirmOverwrite(_DUVA_OVERWRITE_CONFLICT* q) override {
        return askOverwriteQuestion(CKavoBaseDlg::getWindowHandle(), q);
    }
    std::vector<platform::window::Message> messages;
    int paints = 0;
    bool saw(std::uint32_t message) const {
        for (const auto& m : messages)
            if (m.message == message) return true;
        return false;
    }

protected:
    HRESULT loadUIStrings() override { return S_OK; }
    std::intptr_t onMessage(const platform::window::Message& msg) override {
        messages.push_back(msg);
        return 0;
    }
    void paintEvent(QPaintEvent*) override { ++paints; }
};

// The visible dialog of that class, if one is open.
template <class T>
T* openDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<T*>(w); d && d->isVisible()) return d;
    return nullptr;
}

inline void click(CKavoBaseDlg& dialog, std::int32_t id) {
    auto* button = dialog.itemAs<QAbstractButton>(id);
    ASSERT_NE(button, nullptr) << id;
    button->click();
}

// The layout and key checks of a shown dialog: empty when nothing is wrong.
inline std::vector<std::string> problems(const CKavoBaseDlg& dialog) {
    std::vector<std::string> all = ui::qt::describeProblems(dialog);
    for (std::string& p : ui::qt::checkKeys(dialog)) all.push_back(std::move(p));
    return all;
}

} // namespace windowtest
