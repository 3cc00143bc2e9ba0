#pragma once
// A message file for one mail copy: a name of its own in the client's settings folder, removed
// when the copy is done.
#include <string>

#include "platform/error/HResult.h"

class CTransferFile {
public:
    CTransferFile() = default;
    ~CTransferFile();
    CTransferFile(const CTransferFile&) = delete;
    CTransferFile& operator=(const CTransferFile&) = delete;

    // Chooses the name: <settings folder>/Temp-<random>. Nothing is created yet.
    HRESULT prepare();
    // The path without its extension, as an export takes it, and the message file itself.
    const std::u16string& base() const { return base_; }
    std::u16string file() const { return base_ + u".msg"; }

private:
    std::u16string base_;
};
