#pragma once
// Asks the user for a local folder, titled as the caller says; empty when cancelled.
#include <string>

class QWidget;

std::u16string chooseLocalFolder(QWidget* owner, const std::u16string& title);
