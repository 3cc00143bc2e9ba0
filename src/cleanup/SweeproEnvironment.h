#pragma once
// What the clean-up tool works on: the account database and the folder the accounts' homes
// lie below. Each account's registry hive and restore points are found inside its home:
//   <root><home>/.config/BRIMVALE/registry.db
//   <root><home>/.local/share/BRIMVALE/<product>/2.0/RestorePoint
#include <string>

struct SweeproEnvironment {
    std::string passwdFile;  // lines name:password:uid:gid:comment:home:shell
    std::string root;        // "/" on the machine
};

// The machine's own: /etc/passwd and the real root.
SweeproEnvironment machineEnvironment();
