#pragma once
// The row list box: row windows (the main window's task rows) stacked in a scroll area over a
// RowListModel, which owns them. It scrolls by whole rows; rows above the top row or outside
// the view are hidden. The arrow keys move the selection; selection changes reach the dialog
// as a posted notice.
#include <memory>

#include <QAbstractScrollArea>

#include "ui/core/RowListModel.h"
#include "ui/qt/IDialogControl.h"

class CDlgListBox : public QAbstractScrollArea, public IRowListHost, public ui::qt::IDialogControl {
    Q_OBJECT
public:
    explicit CDlgListBox(QWidget* parent = nullptr);
    ~CDlgListBox() override;

    // The row must be a widget; it becomes a child of the list. See RowListModel::addItem.
    HRESULT addItem(std::unique_ptr<IListRow>& row, int& index);
    int selectItem(int index);
    HRESULT removeItem(int index);

    RowListModel& model() { return model_; }
    int topIndex() const { return topIndex_; }
    void setTopIndex(int index);
    // Lays the rows out for the current top index and view height.
    void layoutRows();

    void setSelectedIndex(int index) override { selectItem(index); }
    int selectedIndex() const override { return model_.selected(); }
    void describeLayout(LayoutItem& item) const override { item.kind = "row list"; }

    bool hostRow(IListRow& row, std::int32_t index) override;
    void releaseRow(IListRow& row) override;
    void selectionChanged() override;

signals:
    void selectionChange();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateScrollRange();
    // The focus shows as a dotted frame round the selected row (round the whole list when
    // none is selected), drawn over the rows.
    void placeFocusFrame();

    RowListModel model_{*this};  // destroyed before the widget's children
    int topIndex_ = 0;
    QWidget* focusFrame_ = nullptr;
};
