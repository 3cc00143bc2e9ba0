#pragma once
// The column titles of a report list, drawn by us: each title where its cells' texts start, with
// room after it, shortened with an ellipsis when the section is too narrow. The layout checker
// reads the same measures the painting uses.
#include <QHeaderView>

#include "ui/core/DpiState.h"

class CListHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit CListHeader(QWidget* parent = nullptr);

    void setDpiState(const _DPI_STATE* dpi) { dpi_ = dpi ? dpi : &processDpiState(); }
    // Room before a title, and the least room after it, in its section.
    int titleIndent() const;
    int titleSpacing() const;
    QString title(int logicalIndex) const;
    // Width the whole title takes, both margins included.
    int neededWidth(int logicalIndex) const;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    const _DPI_STATE* dpi_ = &processDpiState();
};
