#pragma once
// Keeps the plain-text body and its compressed-RTF form in step when a message is saved: a body
// that is missing is derived from the other one, and one that changed alone is derived again
// from the one that changed. Bodies set together are kept as they were given.
#include "msgstore/core/PropValue.h"

namespace msgstore {

// `bodyChanged` / `rtfChanged`: whether PR_BODY / PR_RTF_COMPRESSED were set since the message
// was opened. An 8-bit plain body is read in `codePage`. A derived RTF form is compressed.
void syncBody(PropBag& props, bool bodyChanged, bool rtfChanged, mapi::ULONG codePage);

} // namespace msgstore
