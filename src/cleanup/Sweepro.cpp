/*
 * Maps the argument to a product word, then visits the accounts twice: first for their registry
 * hives, then for their restore folders. Each place is handled in a child process acting as its
 * account, and the results of these runs do not change the exit code.
 */
#include "cleanup/Sweepro.h"

#include "cleanup/AsUser.h"
#include "cleanup/FolderTree.h"
#include "cleanup/RegistryCleanup.h"
#include "cleanup/UserPaths.h"
#include "common/ProductNames.h"
#include "platform/text/Utf.h"

int runSweepro(const std::vector<std::u16string>& args, const SweeproEnvironment& env) {
    if (args.empty()) return 1;
    std::u16string word;
    if (args[0] == kSweeproClientArgument) word = platform::fromUtf8(product::kClientProduct);
    else if (args[0] == kSweeproServerArgument) word = platform::fromUtf8(product::kServerProduct);
    else return 1;

    std::vector<UserPlace> hives;
    // runAsUser waits for its child, so what the lambda captures by reference outlives its use.
    if (SUCCEEDED(getUserHivePaths(env, hives)))
        for (const auto& hive : hives) runAsUser(hive.user, [&] { return cleanUserHive(hive, {word}); });

    std::vector<UserPlace> folders;
    if (FAILED(getUserRestoreFolders(env, word, folders))) return 1;
    for (const auto& folder : folders) runAsUser(folder.user, [&] { return deleteFolderTree(folder); });
    return 0;
}
