#pragma once
// Where backupItem finds the restore roots. The restore-point store provides them
// (CRestorePoint::getRestoreRoot and CRestorePoint::getSrvRestoreRoot); the data access only
// calls what it was given, so it does not depend on the engine.
#include <functional>
#include <string>

#include "platform/error/HResult.h"

struct RestoreRoots {
    // The client's restore root, created when missing.
    std::function<HRESULT(std::u16string& path)> client;
    // The sharing server's restore root, created when missing.
    std::function<HRESULT(std::u16string& path)> server;
};
