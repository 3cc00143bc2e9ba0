#pragma once
// The dark static text: drawn over whatever its dialog paints behind it.
#include "ui/qt/BrvStatic.h"

class CKavoCtrlStatic : public CBrvStatic {
public:
    explicit CKavoCtrlStatic(QWidget* parent = nullptr) : CBrvStatic(parent) {
        setDarkColors(false, false);
        transparent = true;
    }
};
