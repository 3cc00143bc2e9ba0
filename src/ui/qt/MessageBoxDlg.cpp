#include "ui/qt/MessageBoxDlg.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QPainter>
#include <QPushButton>

#include "platform/window/PromptService.h"
#include "ui/core/ControlGeometry.h"
#include "ui/qt/Colors.h"
#include "ui/qt/FooterBar.h"
#include "ui/qt/FooterButton.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Header.h"
#include "ui/qt/KavoPicCtrl.h"
#include "ui/qt/MessageText.h"
#include "ui/qt/Paint.h"
#include "ui/qt/QtText.h"

namespace pw = platform::window;
using ui::qt::qs;

namespace {

// In 96-dpi pixels: the margins round the icon and the text, the gap between them, the width
// at which the text wraps, and the room for the frame's own buttons beside its title.
constexpr int kMargin = 14;
constexpr int kGap = 12;
constexpr int kTextWrap = 400;
constexpr int kFrameButtons = 110;
// The frame's title is drawn by the window manager in its own face: the box leaves room for a
// bold face this high (96-dpi pixels), more than the common title faces take.
constexpr int kTitleFace = 15;

bool hasCancel(std::uint32_t type) { return (type & pw::MB_TYPEMASK) == pw::MB_OKCANCEL; }
bool isYesNo(std::uint32_t type) { return (type & pw::MB_TYPEMASK) == pw::MB_YESNO; }

// The buttons from the right: the first is the rightmost; the last is the default.
std::vector<std::int32_t> buttonsFromRight(std::uint32_t type) {
    if (isYesNo(type)) return {pw::IDNO, pw::IDYES};
    if (hasCancel(type)) return {pw::IDCANCEL, pw::IDOK};
    return {pw::IDOK};
}

DialogDef makeDefinition(std::uint32_t type) {
    // The sizes are placeholders: the box takes its size from its text once it has its font.
    DialogDef d{0, u"DLG_MAIN", 300, 100, KeyRule::Standard, true, {}};
    d.add(CMessageBoxDlg::IDC_ICON, ControlKind::Custom, 0, 0, 32, 32, CF_NO_TABSTOP);
    d.add(CMessageBoxDlg::IDC_TEXT, ControlKind::Custom, 0, 0, 200, 20, CF_NO_TABSTOP);
    d.add(CMessageBoxDlg::IDC_FILLER, ControlKind::FooterButton, 0, 76, 100, 24, CF_DISABLED | CF_NO_TABSTOP);
    // Table order is the tab order: the buttons from the left.
    std::vector<std::int32_t> buttons = buttonsFromRight(type);
    std::reverse(buttons.begin(), buttons.end());
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        std::uint32_t flags = i == 0 ? CF_DEFAULT : CF_NONE;
        if (buttons[i] == pw::IDCANCEL) flags |= CF_CANCEL;
        d.add(buttons[i], ControlKind::FooterButton, 100 + 67 * static_cast<int>(i), 76, 67, 24, flags);
    }
    return d;
}

// The buttons' captions are the desktop's, as the system's boxes have them.
QString buttonText(std::int32_t id) {
    QDialogButtonBox::StandardButton which = QDialogButtonBox::Ok;
    switch (id) {
    case pw::IDCANCEL: which = QDialogButtonBox::Cancel; break;
    case pw::IDYES: which = QDialogButtonBox::Yes; break;
    case pw::IDNO: which = QDialogButtonBox::No; break;
    default: break;
    }
    QDialogButtonBox box(which);
    return box.button(which)->text();
}

} // namespace

int CMessageBoxDlg::iconImage(std::uint32_t type) {
    switch (type & pw::MB_ICONMASK) {
    case pw::MB_ICONQUESTION: return 330;
    case pw::MB_ICONEXCLAMATION: return 331;
    case pw::MB_ICONINFORMATION: return 332;
    case pw::MB_ICONERROR: return 333;
    default: return 0;
    }
}

CMessageBoxDlg::CMessageBoxDlg(std::u16string text, std::u16string caption, std::uint32_t type, QWidget* parent)
    : CKavoBaseDlg(makeDefinition(type), parent), text_(std::move(text)), caption_(std::move(caption)), type_(type) {
    if (const int image = iconImage(type)) bind<CKavoPicCtrl>(IDC_ICON, image, true, QStringLiteral("PNG"));
    else bind<QWidget>(IDC_ICON);
    bind<CMessageText>(IDC_TEXT);
    setCloseBlocked(isYesNo(type));
}

HRESULT CMessageBoxDlg::loadUIStrings() {
    setWindowTitle(qs(caption_));
    setItemText(IDC_TEXT, text_);
    for (std::int32_t id : buttonsFromRight(type_)) itemAs<CFooterButton>(id)->setText(buttonText(id));
    return S_OK;
}

int CMessageBoxDlg::titleRoom() const {
    QFont face = font();
    face.setPixelSize(sx(kTitleFace));
    face.setBold(true);
    return QFontMetrics(face).horizontalAdvance(qs(caption_)) + sx(kFrameButtons);
}

bool CMessageBoxDlg::OnInitDialog() {
    loadUIStrings();
    layout();
    // The default button has the focus, as in the system's boxes.
    setFocusItem(isYesNo(type_) ? pw::IDYES : pw::IDOK);
    return true;
}

void CMessageBoxDlg::layout() {
    const int margin = sx(kMargin);
    const int iconSize = iconImage(type_) ? metrics().UI_ICON_MEDIUM : 0;
    const int textLeft = margin + (iconSize ? iconSize + sx(kGap) : 0);
    const QSize text = CMessageText::measure(font(), qs(text_), sx(kTextWrap));

    const UiMetrics m = metrics();
    int buttons = 0;
    for (std::int32_t id : buttonsFromRight(type_)) {
        auto* b = itemAs<CFooterButton>(id);
        buttons += footerButtonWidth(ui::qt::captionWidth(b->font(), b->text()), m);
    }
    CFooterBar footer;
    footer.dpi = &dpiState();
    const int body = std::max(iconSize, text.height());
    // The filler keeps a strip of the footer's face left of the buttons, as in every dialog.
    const int width = std::max({textLeft + text.width() + margin, buttons + sx(67), titleRoom()});
    const int height = headerHeight() + margin + body + margin + footer.height();
    setFixedSize(width, height);
    if (CHeader* band = header()) band->place();

    const int top = headerHeight() + margin;
    item(IDC_ICON)->setGeometry(margin, top + (body - iconSize) / 2, iconSize, iconSize);
    item(IDC_ICON)->setVisible(iconSize > 0);
    item(IDC_TEXT)->setGeometry(textLeft, top + (body - text.height()) / 2, width - textLeft - margin, text.height());
    std::vector<std::int32_t> right = buttonsFromRight(type_);
    for (std::int32_t id : right) footer.right.push_back(itemAs<CFooterButton>(id));
    footer.middle = item(IDC_FILLER);
    footer.layout(0, width, height);
}

void CMessageBoxDlg::onCommand(std::int32_t id, int code) {
    if (code == BN_CLICKED && (id == pw::IDOK || id == pw::IDCANCEL || id == pw::IDYES || id == pw::IDNO)) done(id);
}

void CMessageBoxDlg::OnCancel() {
    if (isYesNo(type_)) return;
    done(hasCancel(type_) ? pw::IDCANCEL : pw::IDOK);
}

void CMessageBoxDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ui::qt::kDarkBackground);
}
