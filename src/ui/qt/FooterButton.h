#pragma once
// A button of the footer bar, drawn from the footer skin: the normal, hover or pressed face
// stretched over the button with its border columns kept, and the caption on top.
#include <QAbstractButton>

#include "ui/qt/IDialogControl.h"

// The footer skin: one setting for every dialog.
struct FooterSkin {
    int normal = 133;
    int hover = 134;
    int pressed = 132;
    double scale = 2.0;  // bitmap pixels per 96-dpi pixel
};
const FooterSkin& footerSkin();

class CFooterButton : public QAbstractButton, public ui::qt::IDialogControl {
    Q_OBJECT
public:
    explicit CFooterButton(QWidget* parent = nullptr);

    // Keeps the width; the height becomes the normal face's height over the skin scale.
    void initialize();
    bool hover() const { return hover_; }

    void setControlText(const QString& text) override;
    QString controlText() const override { return text(); }
    bool isPushButton() const override { return true; }
    QString mnemonicCaption() const override { return text(); }
    void describeLayout(LayoutItem& item) const override;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool hover_ = false;
};
