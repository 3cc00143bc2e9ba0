#pragma once
// Where an extract run puts one saved item: the destination folder and the item's name; a
// message becomes "<subject>.msg", without the characters a file name cannot hold there.
#include <cstdint>
#include <string>

#include "common/records/SyncItem.h"

// The subject without \ / : * ? " < > |, or "No Subject Email" when nothing is left.
std::u16string messageFileStem(const std::u16string& subject);
std::u16string extractTargetPath(std::uint32_t dataType, const std::u16string& destination, const _DUVA_SYNC_ITEM& item);
