/*
 * Keeps one ReadNotes object per thread, created on first use.
 */
#include "msgstore/msgfile/ReadNotes.h"

namespace msgstore {

ReadNotes& lastReadNotes() {
    thread_local ReadNotes notes;
    return notes;
}

} // namespace msgstore
