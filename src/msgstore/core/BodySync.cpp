/*
 * Decides which of the two message bodies is the source and rewrites the other from it in the
 * property bag. The change flags matter only when both bodies are present.
 */
#include "msgstore/core/BodySync.h"

#include "msgstore/core/RtfCompression.h"
#include "msgstore/core/RtfText.h"

namespace msgstore {

using namespace mapi;

void syncBody(PropBag& props, bool bodyChanged, bool rtfChanged, ULONG codePage) {
    auto body = props.find(PROP_ID(PR_BODY_W));
    auto rtfIt = props.find(PROP_ID(PR_RTF_COMPRESSED));
    // A value of an unexpected type counts as a missing body.
    bool haveBody = body != props.end() && (body->second.type() == PT_UNICODE || body->second.type() == PT_STRING8);
    bool haveRtf = rtfIt != props.end() && rtfIt->second.type() == PT_BINARY;

    // Past this line with both present, just one has changed.
    if (haveBody && haveRtf && bodyChanged == rtfChanged) return;  // both as given, or neither touched
    if (haveRtf && (!haveBody || rtfChanged)) {
        if (std::optional<std::string> text = rtf::decompress(rtfIt->second.data)) {
            props[PROP_ID(PR_BODY_W)] = PropValue::ofString(PR_BODY_W, rtf::toPlainText(*text));
            props[PROP_ID(PR_RTF_IN_SYNC)] = PropValue::ofBool(PR_RTF_IN_SYNC, true);
        }
        // Returns even if the RTF could not be unpacked, so that newly set RTF is not overwritten
        // from an older plain body.
        return;
    }
    if (haveBody) {
        props[PROP_ID(PR_RTF_COMPRESSED)] = PropValue::ofBinary(
            PR_RTF_COMPRESSED, rtf::compress(rtf::fromPlainText(body->second.asString(codePage))));
        props[PROP_ID(PR_RTF_IN_SYNC)] = PropValue::ofBool(PR_RTF_IN_SYNC, true);
    }
}

} // namespace msgstore
