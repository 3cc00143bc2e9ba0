#pragma once
// Item records and item-pair lists as restore-point descriptions store them. Each function
// returns the archive so that calls chain; a short or failing stream raises CArchiveException.
#include "common/archive/Archive.h"
#include "common/records/SyncItem.h"
#include "common/records/SyncPair.h"

// u32 kind; texts entry id, full path, name, relative path, sender address, sender name;
// the 8-byte time (low half first); the 8-byte size. Attributes and children are not stored.
CArchive& archiveWriteItem(CArchive& ar, const _DUVA_SYNC_ITEM& item);
// Fills the stored fields; the others keep what a new item holds.
CArchive& archiveReadItem(CArchive& ar, _DUVA_SYNC_ITEM& item);

// u32 count; per pair: u32 folder flag, u32 action, source item, target item.
CArchive& archiveWritePairList(CArchive& ar, const SyncPairList& pairs);
// Empties `pairs` first; every field that is not stored keeps the new pair's default.
CArchive& archiveReadPairList(CArchive& ar, SyncPairList& pairs);
