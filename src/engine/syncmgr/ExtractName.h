#pragma once
// Where an extract run puts one saved item: the destination folder and the item's name; a
// message becomes "<subject>.msg", without the characters a file name cannot hold there.
#include <cstdint>
#include <string>

#include "common/records/SyncItem.h"
#include "platform/error/HResult.h"

// The subject without \ / : * ? " < > |, or "No Subject Email" when nothing is left.
std::u16string messageFileStem(const std::u16string& subject);
// The target of one item in `destination`; E_ACCESSDENIED when the item's name is not one plain
// name (a crafted description must not steer an extract outside the destination).
HRESULT extractTarget(std::uint32_t dataType, const std::u16string& destination, const _DUVA_SYNC_ITEM& item,
                      std::u16string& target);
