/*
 * Looks up each key through the dialog, appends its suffix and writes the result at once, so texts
 * set before a failing key stay in place.
 */
#include "ui/qt/DialogTexts.h"

#include "common/log/DebugLog.h"
#include "ui/qt/KavoBaseDlg.h"
#include "ui/qt/QtText.h"

HRESULT loadItemTexts(CKavoBaseDlg& dialog, std::initializer_list<ItemText> texts, const char16_t* method) {
    for (const ItemText& t : texts) {
        std::u16string text;
        RETURN_IF_FAILED(method, dialog.getUIString(t.key, text));
        text += t.suffix;
        if (t.id == 0)
            dialog.setWindowTitle(ui::qt::qs(text));
        else
            dialog.setItemText(t.id, text);
    }
    return S_OK;
}
