/*
 * Ties the UI manager to a network handler that works on the manager's own configuration, and
 * clears leftover temporary files before the network starts.
 */
#include "server/app/HeadlessServer.h"

#include "common/log/DebugLog.h"
#include "platform/error/Win32Error.h"
#include "platform/fs/Tree.h"
#include "server/core/PackageHandler.h"

CHeadlessServer::CHeadlessServer(ServerSeams seams) : ui_(std::move(seams)), handler_(&ui_.configMgr()) {}

// Stops the network while handler_ still exists. After an explicit stop() this is a second call,
// which ui_.stop() has to bear.
CHeadlessServer::~CHeadlessServer() { stop(); }

HRESULT CHeadlessServer::emptyTempFolder() {
    std::u16string temp;
    RETURN_IF_FAILED(u" (CHeadlessServer::emptyTempFolder)", CPackageHandler::tempFolder(temp));
    const HRESULT hr = platform::fs::deleteTree(temp);
    // A folder that is not there is already empty.
    if (hr == hresultFromWin32(win32::ERROR_FILE_NOT_FOUND) || hr == hresultFromWin32(win32::ERROR_PATH_NOT_FOUND))
        return S_OK;
    return LOG_IF_FAILED(u" (CHeadlessServer::emptyTempFolder)", hr);
}

HRESULT CHeadlessServer::start() {
    // What is left there belongs to no connection: none is served yet.
    emptyTempFolder();
    // Only this result decides the start; a failed cleanup does not prevent it.
    return LOG_IF_FAILED(u" (CHeadlessServer::start)", ui_.initialize(&handler_));
}

void CHeadlessServer::stop() { ui_.stop(); }
