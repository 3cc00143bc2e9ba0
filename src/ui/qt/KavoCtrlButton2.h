#pragma once
// An image button of three slices (left end, middle, right end) in three states (normal, hover,
// pressed), grown to its caption when the caption is wider than the button.
#include <array>

#include <QImage>

#include "ui/core/ControlGeometry.h"
#include "ui/qt/KavoCtrlButton.h"

class CKavoCtrlButton2 : public CKavoCtrlButton {
    Q_OBJECT
public:
    explicit CKavoCtrlButton2(QWidget* parent = nullptr);

    // Loads the images, takes the caption and sizes the button.
    void initialize();
    bool hover() const { return hover_; }
    const ImageButtonParts& parts() const { return parts_; }

    void setControlText(const QString& text) override;
    void describeLayout(LayoutItem& item) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // Index: state (0 normal, 1 hover, 2 pressed) * 3 + slice (0 left, 1 middle, 2 right).
    std::array<QImage, 9> slices_;
    std::array<QImage, 3> middleFaces_;  // normal, hover, pressed
    QString caption_;
    int captionWidth_ = 0;
    ImageButtonParts parts_{};
    bool hover_ = false;
};
