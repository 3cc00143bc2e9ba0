#pragma once
// The names of the tasks in use, collected by the UI manager just before the task dialog runs
// and read by the dialog's duplicate check. One list per process; window thread only.
#include <string>
#include <vector>

std::vector<std::u16string>& taskNameList();
