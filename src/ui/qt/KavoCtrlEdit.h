/*
 * Switches on both dark colour flags and the frame; editing stays inherited.
 */
#pragma once
// The dark edit field.
#include "ui/qt/BrvEdit.h"

class CKavoCtrlEdit : public CBrvEdit {
public:
    explicit CKavoCtrlEdit(QWidget* parent = nullptr) : CBrvEdit(parent) {
        setDarkColors(true, true);
        paintFrame = true;
    }
};
