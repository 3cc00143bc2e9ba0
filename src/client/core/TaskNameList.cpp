/*
 * Gives out one process-wide list, built empty on first use.
 */
#include "client/core/TaskNameList.h"

std::vector<std::u16string>& taskNameList() {
    static std::vector<std::u16string> names;
    return names;
}
