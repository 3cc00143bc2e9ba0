#pragma once
// Doing an account's deletions with that account's rights only. Run by root, the work happens in
// a child process that has become the account (its user and group, no other groups) before it
// touches anything, so nothing the account could reach through a planted link is more than
// its own. Run by anyone else, the child keeps the caller's own rights.
#include <functional>

#include "cleanup/LocalUsers.h"
#include "platform/error/HResult.h"

// Runs `work` in a child process as `user`; its result, or E_FAIL when the child could not be
// started or could not become the account (told on standard error).
HRESULT runAsUser(const LocalUser& user, const std::function<HRESULT()>& work);
