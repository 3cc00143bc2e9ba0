#pragma once
// The window menu of a dialog's header band from anywhere in the dialog, as the title bar's
// menu was: the Menu key and Shift+F10 whatever control has the focus (a control's own
// context-menu event from the keyboard included, which Qt gives the focused control), a
// right-click anywhere on the band (the strip, and the title band below it that the dialog
// names), and F1 for the help. Installed on the application while the dialog is a window, it
// looks only at events of the widgets in that window.
#include <QObject>

class CKavoBaseDlg;

class CWindowMenuKeys : public QObject {
public:
    explicit CWindowMenuKeys(CKavoBaseDlg& dialog);
    ~CWindowMenuKeys() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CKavoBaseDlg& dialog_;
};
