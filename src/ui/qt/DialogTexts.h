#pragma once
// Reading a dialog's texts in the order of its table: each key of the dialog's section (with
// an optional suffix such as ":") into its control; the first key that cannot be read is logged
// with the method's name and returned, and the controls after it keep their texts.
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "platform/error/HResult.h"

class CKavoBaseDlg;

struct ItemText {
    std::int32_t id;                 // 0: the window title
    std::u16string_view key;
    std::u16string_view suffix = {};
};

HRESULT loadItemTexts(CKavoBaseDlg& dialog, std::initializer_list<ItemText> texts, const char16_t* method);
