#pragma once
// A dialog template as a table: the dialog's size in 96-dpi pixels, its UI-string section and
// key rule, and one line per control (its id, kind, 96-dpi rectangle and flags). The table order
// is the tab order.
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "ui/core/UiRect.h"

enum class ControlKind {
    Button,          // push button (CBrvButton family)
    CheckBox,
    RadioButton,
    ComboBox,
    DateTimePicker,
    Edit,
    Static,
    ListBox,         // the row list (CDlgListBox)
    ListCtrl,        // report list (CKavoListCtrl)
    TreeCtrl,
    Progress,
    Picture,         // PNG picture (CKavoPicCtrl)
    IconPicture,     // transparent icon (CTransparentPicCtrl)
    FooterButton,
    ImageButton,     // three-slice image button (CKavoCtrlButton2)
    Custom,          // a widget the dialog makes itself
};

enum ControlFlags : std::uint32_t {
    CF_NONE = 0,
    CF_HIDDEN = 1u << 0,         // not visible at start
    CF_DISABLED = 1u << 1,       // disabled at start
    CF_DEFAULT = 1u << 2,        // the default push button (Enter in dialogs that keep Enter)
    CF_NO_TABSTOP = 1u << 3,     // left out of the tab chain
    CF_OVERLAP = 1u << 4,        // may overlap its visible siblings (a text inside a list, say)
    CF_NO_ELLIPSIS = 1u << 5,    // a static that wraps over several lines instead of being cut
    CF_PATH_ELLIPSIS = 1u << 6,  // a static that shows a path: cut in the middle, the end kept
    CF_CANCEL = 1u << 7,         // the button that Esc presses in dialogs that keep Esc
    CF_MULTILINE = 1u << 8,      // an edit field of several lines
    CF_READONLY = 1u << 9,
    CF_PASSWORD = 1u << 10,
};

struct ControlDef {
    std::int32_t id;
    ControlKind kind;
    UiRect rect;           // 96-dpi pixels in the client area below the header band
    std::uint32_t flags = CF_NONE;
};

// How a dialog treats Return, Esc and Ctrl+Break.
enum class KeyRule {
    Swallow,   // every dialog but three: none of them ends the dialog
    Standard,  // the delete and overwrite questions and the restore dialog: Enter presses the
               // default button, Esc is Cancel
};

struct DialogDef {
    std::int32_t templateId;
    std::u16string_view section;   // UI-string section of the dialog's texts
    std::int32_t width;            // client size in 96-dpi pixels, header band not counted
    std::int32_t height;
    KeyRule keyRule;
    bool header;                   // has the skinned header band at the top
    std::vector<ControlDef> controls;

    // Appends control `id` at a 96-dpi rectangle: given whole, or by its corner (x, y) and size.
    void add(std::int32_t id, ControlKind kind, const UiRect& rect, std::uint32_t flags = CF_NONE) {
        controls.push_back(ControlDef{id, kind, rect, flags});
    }
    void add(std::int32_t id, ControlKind kind, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
             std::uint32_t flags = CF_NONE) {
        add(id, kind, UiRect::fromSize(x, y, w, h), flags);
    }

    const ControlDef* find(std::int32_t id) const {
        for (const ControlDef& c : controls)
            if (c.id == id) return &c;
        return nullptr;
    }
};
