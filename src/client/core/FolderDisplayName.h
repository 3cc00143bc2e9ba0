#pragma once
// The last component of a task's folder, as a task row and the task dialog show it above the
// full path.
#include <string>
#include <string_view>

// Split by the folder's own separator: '/' for files, '\' for mail folders; of the remote form
// only the path part counts. One trailing separator is dropped first; a root keeps its text
// ("/" stays "/"), an empty path gives an empty text.
std::u16string folderDisplayName(std::u16string_view path, bool mail);
