#pragma once
// Paints the conflict questions' bands: black header and footer, dark grey between.
class QWidget;
struct _DPI_STATE;

void paintConfirmBands(QWidget& dialog, const _DPI_STATE& dpi);
