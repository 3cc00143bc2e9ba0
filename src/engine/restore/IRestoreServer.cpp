/*
 * Defines the virtual destructor, so deleting a server through this interface runs the
 * implementation's own.
 */
#include "engine/restore/IRestoreServer.h"

IRestoreServer::~IRestoreServer() = default;
