#pragma once
// Asks the user for a folder of this PC in the folder chooser (the folder tree dialog over this
// PC's file system, with a field for a typed path), titled as the caller says; empty when
// cancelled. Both programs choose folders with it.
#include <string>

class QWidget;

// `allowNetwork`: whether a folder on a network file system may be chosen. `caption`: of the
// chooser's message boxes; empty for the product name (the client's).
std::u16string chooseLocalFolder(QWidget* owner, const std::u16string& title, bool allowNetwork = true,
                                 const std::u16string& caption = {});
