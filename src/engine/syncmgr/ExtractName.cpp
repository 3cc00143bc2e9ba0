#include "engine/syncmgr/ExtractName.h"

#include "common/records/TaskData.h"
#include "platform/path/Path.h"

std::u16string messageFileStem(const std::u16string& subject) {
    std::u16string stem;
    for (char16_t ch : subject) {
        switch (ch) {
        case u'\\':
        case u'/':
        case u':':
        case u'*':
        case u'?':
        case u'"':
        case u'<':
        case u'>':
        case u'|':
            break;
        default:
            stem.push_back(ch);
        }
    }
    return stem.empty() ? std::u16string(u"No Subject Email") : stem;
}

std::u16string extractTargetPath(std::uint32_t dataType, const std::u16string& destination, const _DUVA_SYNC_ITEM& item) {
    if (dataType == DATA_TYPE_EMAIL) return platform::path::join(destination, messageFileStem(item.name) + u".msg");
    return platform::path::join(destination, item.name);
}
