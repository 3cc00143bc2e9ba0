#pragma once
// Rewrites one small text file of the mail home under an flock on its lock file: the new text
// goes to a temp file, is synced and renamed into place, so readers see old or new, never half.
#include <functional>
#include <string>

#include "platform/error/HResult.h"

namespace msgstore {

// `build` runs under the lock and fills the whole new text; its failure leaves the file as it was.
HRESULT rewriteUnderLock(const std::string& lockPath, const std::string& target,
                         const std::function<HRESULT(std::string& text)>& build);

} // namespace msgstore
