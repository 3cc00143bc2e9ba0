#pragma once
// The lock that keeps a task to one run at a time across the user's processes (a scheduled
// client and an interactive one): the named mutex "Local\DVU_TASK_Mutex_" + the task's name,
// taken by holding a handle to it. Windows that touch a task's files outside a run (clearing
// its log) take it too.
#include <memory>
#include <string>
#include <string_view>

#include "platform/error/HResult.h"

std::u16string taskLockName(std::u16string_view taskName);

// Takes the task's lock into `lock` (dropping it releases the lock): E_ALREADY_EXISTS while
// another handle holds it, here or in another process; the lock layer's failure as a result
// code (logged) otherwise.
HRESULT takeTaskLock(std::u16string_view taskName, std::shared_ptr<void>& lock);
