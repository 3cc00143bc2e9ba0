#pragma once
// Making and freeing listed records. Internal to the library.
#include <memory>

#include "mailstore/EmailItem.h"

namespace mevro {

// Releases what the record holds and frees it with its subtree.
void destroyRecord(_DUVA_EMAIL_ITEM* item);

struct RecordDeleter {
    void operator()(_DUVA_EMAIL_ITEM* item) const { destroyRecord(item); }
};
using RecordPtr = std::unique_ptr<_DUVA_EMAIL_ITEM, RecordDeleter>;

// A new empty record; null when memory runs out.
RecordPtr newRecord();

} // namespace mevro
