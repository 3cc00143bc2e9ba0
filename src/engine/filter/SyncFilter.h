#pragma once
// Decides whether a task's filters leave one item out. One object serves a whole task; it keeps
// nothing but the data type it filters for. Texts compare after upper-casing a to z only.
#include <cstdint>
#include <string>
#include <vector>

#include "common/records/SyncItem.h"
#include "common/records/TaskData.h"
#include "platform/error/HResult.h"

class CSyncFilter {
public:
    explicit CSyncFilter(std::uint32_t dataType) : dataType_(dataType) {}

    // excluded = 1 when the options leave the item out. On a failure excluded may hold a
    // partial answer.
    HRESULT getFilterResult(const _DUVA_TASK_OPTIONS& options, const _DUVA_SYNC_ITEM& item,
                            std::int32_t& excluded) const;

    std::uint32_t dataType() const { return dataType_; }

    // Whether the options' attribute filter asks for file attribute bits that a listing may
    // leave out unless told (system, archive, and normal, which a file has only without them).
    static bool testsStoredAttributes(const _DUVA_TASK_OPTIONS& options);

private:
    HRESULT _getFileNameFilterResult(const std::u16string& patternList, const std::u16string& name,
                                     std::int32_t& excluded) const;
    HRESULT _getSubjectFilterResult(const std::u16string& patternText, const std::u16string& subject,
                                    std::int32_t& excluded) const;
    HRESULT _getSenderFilterResult(const std::u16string& senderList, const std::u16string& text,
                                   std::int32_t& excluded) const;
    HRESULT _getDateFilterResult(const _DUVA_TASK_OPTIONS& options, const KVFILETIME& time,
                                 std::int32_t& excluded) const;
    // Whole-name wildcard match: "*" any run (empty too), "?" one character. A name shorter than
    // the pattern never matches, and a "?" right after "*" needs no character.
    HRESULT _findSubStr(std::u16string_view name, std::u16string_view pattern, std::int32_t& matched) const;
    // The upper-cased text cut at ";", pieces trimmed of blanks, empty pieces dropped.
    HRESULT _splitFilterText(const std::u16string& upperText, std::vector<std::u16string>& entries) const;

    std::uint32_t dataType_;
};
