/*
 * Turns an item's name into the path an extract writes to: a mail subject is cleaned first, then
 * extractTargetPath joins and judges the name.
 */
#include "engine/syncmgr/ExtractName.h"

#include "common/records/TaskData.h"
#include "engine/restore/RestoreTargets.h"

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

HRESULT extractTarget(std::uint32_t dataType, const std::u16string& destination, const _DUVA_SYNC_ITEM& item,
                      std::u16string& target) {
    // "Re: Q1/Q2?" gives "Re Q1Q2.msg"; other names pass unaltered.
    const std::u16string name = dataType == DATA_TYPE_EMAIL ? messageFileStem(item.name) + u".msg" : item.name;
    return extractTargetPath(destination, name, target);
}
