#pragma once
// A report list whose first column cannot be resized by the user: neither dragging nor
// double-clicking its divider does anything. The other columns resize as usual. Items show
// plain text.
#include <QTreeWidget>

#include "ui/qt/IDialogControl.h"

class CKavoListCtrl : public QTreeWidget, public ui::qt::IDialogControl {
    Q_OBJECT
public:
    explicit CKavoListCtrl(QWidget* parent = nullptr);

    // Appends a column of `width` pixels with a title.
    void addColumn(const QString& title, int width);
    // Appends a row; returns its index.
    int addRow(const QStringList& texts);

    void setSelectedIndex(int index) override;
    int selectedIndex() const override;
    void describeLayout(LayoutItem& item) const override { item.kind = "list"; }
};
