#pragma once
// What a restore or an extract may do with the pairs it reads from a description file: a
// crafted or damaged file must not turn a restore into writes or deletes elsewhere.
#include <string>
#include <string_view>

#include "common/records/SyncPair.h"
#include "platform/error/HResult.h"

class CRestorePoint;

// 0 when every pair of `pairs` may be carried out by a restore of the task whose folders are
// `folder1` and `folder2`: each target lies below one of them, and each saved copy (the source
// of actions 5 and 8) below the point's folder or its server part. `separator` is the task's
// own: '/' for files (exact names, no "." or ".." steps), '\\' for mail folders (compared without
// regard to case). For files the folders on the way are looked at as they are now, as the
// operations will resolve them: each that is there must be a real folder, no link (and a saved
// copy no link itself). E_ACCESSDENIED otherwise. The operations resolve them again when they
// act, so a link made after this check fails its item only.
HRESULT checkRestorePairs(const CRestorePoint& point, const SyncPairList& pairs, std::u16string_view folder1,
                          std::u16string_view folder2, char16_t separator);

// The extract target destination + "/" + name, when `name` is one plain name; E_ACCESSDENIED
// for anything that would leave the destination.
HRESULT extractTargetPath(std::u16string_view destination, std::u16string_view name, std::u16string& target);
