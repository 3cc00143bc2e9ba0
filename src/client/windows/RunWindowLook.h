#pragma once
// What the preview, restore and extract windows share in their look: the title band at the
// top (bitmap 173 stretched, or a plain dark band), the dark grey below it, and the fonts of
// their guide and status texts.
#include <QColor>
#include <QFont>

class CKavoBaseDlg;

// Fills the client area below the header band: the title band (UI_TITLE_BAND_HEIGHT high) with
// bitmap 173 stretched when `bandColor` is invalid, else with that colour; the rest dark grey.
void paintRunWindow(CKavoBaseDlg& dialog, const QColor& bandColor = QColor());

// Liberation Sans of a cell height of `height` pixels and the weight given (700 bold, 300 light).
QFont runWindowFont(int height, int weight);
