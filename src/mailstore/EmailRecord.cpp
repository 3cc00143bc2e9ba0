/*
 * Frees a record depth first, its children before the references it holds itself, and makes new
 * records whose owning pointer frees them the same way.
 */
#include "mailstore/EmailRecord.h"

#include <new>

#include "msgstore/api/MapiInterfaces.h"

namespace mevro {

void destroyRecord(_DUVA_EMAIL_ITEM* item) {
    if (!item) return;
    for (_DUVA_EMAIL_ITEM*& child : item->children) {
        destroyRecord(child);
        child = nullptr;
    }
    item->children.clear();
    if (item->object) item->object->Release();
    if (item->parentFolder) item->parentFolder->Release();
    delete item;
}

RecordPtr newRecord() { return RecordPtr(new (std::nothrow) _DUVA_EMAIL_ITEM); }

} // namespace mevro
