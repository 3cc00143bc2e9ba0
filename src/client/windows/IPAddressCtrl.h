#pragma once
// The four-field IPv4 address control: each field empty or 0 to 255, digits only; three digits
// or a '.' move on to the next field, Backspace in an empty field goes back. A field that
// changes reports its number and value (-1 when emptied).
#include <array>

#include <QWidget>

#include "ui/qt/IDialogControl.h"

class CBrvEdit;

class CIPAddressCtrl : public QWidget, public ui::qt::IDialogControl {
    Q_OBJECT
public:
    explicit CIPAddressCtrl(QWidget* parent = nullptr);

    CBrvEdit* field(int index) const { return fields_[index]; }
    // -1 for an empty field.
    int fieldValue(int index) const;
    // The four fields as "a.b.c.d" (empty fields empty).
    QString controlText() const override;
    // "a.b.c.d" into the fields; anything else empties them.
    void setControlText(const QString& text) override;
    void describeLayout(LayoutItem& item) const override { item.kind = "address"; }

signals:
    void fieldChanged(int index, int value);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int dotWidth() const;
    std::array<CBrvEdit*, 4> fields_{};
};
