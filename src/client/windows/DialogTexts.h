#pragma once
// The dialogs' text loader lives with the dialog base, for the server's windows too.
#include "ui/qt/DialogTexts.h"
