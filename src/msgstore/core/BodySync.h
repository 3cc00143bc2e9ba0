#pragma once
// Keeps the plain-text body and its compressed-RTF form in step when a message is saved, so
// either one alone (an export leaves out the plain text) is enough to rebuild the other.
#include "msgstore/core/PropValue.h"

namespace msgstore {

// `bodyChanged` / `rtfChanged`: whether PR_BODY / PR_RTF_COMPRESSED were set since the message
// was opened. The RTF form is written compressed.
void syncBody(PropBag& props, bool bodyChanged, bool rtfChanged);

} // namespace msgstore
