#pragma once
#include "cleanup/UserPaths.h"
#include "platform/error/HResult.h"

// Deletes the folder `place` with everything in it, for good, never following a link (a link
// at the place itself is removed, not its target). S_OK when nothing of it is left (also when
// there was none), else E_FAIL after printing what was left to standard error.
HRESULT deleteFolderTree(const UserPlace& place);
