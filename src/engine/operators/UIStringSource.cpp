/*
 * Serves label lookups from the process's CIniFileMgr instance through one stateless adapter,
 * built on the first call of processStrings() and shared by its callers.
 */
#include "engine/operators/UIStringSource.h"

#include "engine/uistrings/IniFileMgr.h"

namespace {

class CIniStringSource final : public IUIStringSource {
public:
    HRESULT readString(std::u16string_view section, std::u16string_view key, std::u16string& text) override {
        return CIniFileMgr::getInstance()->readString(section, key, text);
    }
};

} // namespace

IUIStringSource& IUIStringSource::processStrings() {
    static CIniStringSource source;
    return source;
}
