#pragma once
// The folder an extract writes into, from the folder the user chose.
#include <string>

#include "dataio/icons/FolderIconContext.h"
#include "platform/error/HResult.h"

// E_INVALIDARG for a path in the remote form ("\\" or "//" first) and for a network path
// that is no existing folder; otherwise `destination` is the chosen path made absolute (from
// the current folder, "." and ".." taken away) with one trailing separator.
HRESULT extractDestination(const std::u16string& chosen, const dataio::icons::FolderIconContext& context,
                           std::u16string& destination);
