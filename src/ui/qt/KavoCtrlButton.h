/*
 * Sets the dark colours and the frame flag once the base is built.
 */
#pragma once
// The dark push button.
#include "ui/qt/BrvButton.h"

class CKavoCtrlButton : public CBrvButton {
public:
    explicit CKavoCtrlButton(QWidget* parent = nullptr) : CBrvButton(parent) {
        setDarkColors(true, true);
        paintFrame = true;
    }
};
