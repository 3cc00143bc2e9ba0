#pragma once
// The local accounts, from the passwd database, in file order (system accounts included).
#include <string>
#include <sys/types.h>
#include <vector>

#include "cleanup/SweeproEnvironment.h"
#include "platform/error/HResult.h"

struct LocalUser {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
    std::string home;  // as the database gives it
};

// S_OK, or E_FAIL after printing "Error: %u\n" with the Win32 code of the read failure.
// Lines that are not account entries are passed over.
HRESULT enumLocalUsers(const SweeproEnvironment& env, std::vector<LocalUser>& users);
