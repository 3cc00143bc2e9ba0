#pragma once
// Asks the user for a folder of this PC in the folder chooser, titled as the caller says; empty
// when cancelled.
#include <string>

class QWidget;

std::u16string chooseLocalFolder(QWidget* owner, const std::u16string& title);
