#pragma once
// The picture of a conflict question's item: the network icon, or the icon of its path (a
// folder's as the folder icons give it, a file's by its type from the desktop's theme, else our
// generic file icon).
#include <string>

#include <QPixmap>

#include "client/core/ConflictItemFacts.h"

QPixmap conflictIconPixmap(ConflictIcon source, const std::u16string& path, int size);
