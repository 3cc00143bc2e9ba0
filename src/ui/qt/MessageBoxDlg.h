#pragma once
// A message box in the product's look: a dialog of the dialog base with the header band, the
// type's icon (question, warning, information, error; none for a box without one) left of its
// plain text, and the type's buttons in the footer (OK; OK and Cancel; Yes and No). It is as
// wide as its text, its buttons and its title need: the text wraps at a readable width, and
// the window frame has room for the whole title. Enter presses the focused or the default (the
// first) button; Esc and the close box answer Cancel, or OK in a box with only OK; a Yes/No box
// has to be answered with one of its buttons. Its result is the button's id (IDOK ...).
#include <cstdint>
#include <string>

#include "ui/qt/KavoBaseDlg.h"

class CMessageBoxDlg : public CKavoBaseDlg {
    Q_OBJECT
public:
    // Control ids: the buttons have their answers' ids.
    enum : std::int32_t { IDC_ICON = 20, IDC_TEXT = 21, IDC_FILLER = 22 };

    // `type`: the MB_ buttons and icon of platform/window/PromptService.h.
    CMessageBoxDlg(std::u16string text, std::u16string caption, std::uint32_t type, QWidget* parent = nullptr);

    std::uint32_t type() const { return type_; }
    // The skin image of the type's icon (0: none).
    static int iconImage(std::uint32_t type);
    // The width the box leaves for its title in the frame.
    int titleRoom() const;

protected:
    HRESULT loadUIStrings() override;
    bool OnInitDialog() override;
    void onCommand(std::int32_t id, int code) override;
    void OnCancel() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layout();

    std::u16string text_;
    std::u16string caption_;
    std::uint32_t type_;
};
