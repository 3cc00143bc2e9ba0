/*
 * Puts the library's controls on one dialog and brings them into fixed states in three stages. The
 * static definition gives ids, places and flags, and the constructor ties skin images to the
 * picture ids. OnInitDialog then loads the texts and sets checks, dates, progress, icons and rows,
 * while prepare() adds the pressed, focused and hovered looks. Runs of controls are addressed as
 * first id plus index, so tables, loops and the id enum must agree. Texts come from the
 * process-wide string file, so a GalleryTexts must exist before the dialog is initialized.
 */
#include "Gallery.h"

#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include "engine/uistrings/IniFileMgr.h"
#include "platform/text/Utf.h"
#include "ui/qt/DlgListBox.h"
#include "ui/qt/FooterButton.h"
#include "ui/qt/Header.h"
#include "ui/qt/IconLoader.h"
#include "ui/qt/KavoCtrlButton.h"
#include "ui/qt/KavoCtrlButton2.h"
#include "ui/qt/KavoCtrlCheckBox.h"
#include "ui/qt/KavoCtrlComboBox.h"
#include "ui/qt/KavoCtrlDateTimePicker.h"
#include "ui/qt/KavoCtrlEdit.h"
#include "ui/qt/KavoCtrlStatic.h"
#include "ui/qt/KavoListCtrl.h"
#include "ui/qt/KavoPicCtrl.h"
#include "ui/qt/MyProgressCtrl.h"
#include "ui/qt/QtText.h"
#include "ui/qt/SkinTable.h"
#include "ui/qt/Skins.h"
#include "ui/qt/TransparentPicCtrl.h"

using namespace ui::qt;

namespace {

// Entry i is shown by ID_ARROW_FIRST + i. The loops that place and bind the arrows count to a
// literal 4, so a new entry needs both changed.
constexpr int kArrows[] = {199, 198, 196, 197};
// Entry i is shown by ID_BAND_FIRST + i, with a literal 6 in both loops. Skins 177 to 179 are also
// the row backgrounds in GalleryRow.
constexpr int kBands[] = {173, 174, 158, 177, 178, 179};
// 536 + 24 = 560, the dialog's height, so the footer ends exactly at the bottom edge.
constexpr int kFooterTop = 536, kFooterHeight = 24;

// The three columns start at x 12, 270 and 528. Each is 240 wide, which leaves 18 between columns
// and 12 at the right edge (528 + 240 = 768 of 780).
DialogDef makeDefinition() {
    using G = CGalleryDlg;
    DialogDef d{9000, u"GALLERY", 780, 560, KeyRule::Swallow, true, {}};
    // Column one: buttons, check boxes, combo boxes, date fields, edit fields.
    d.add(G::ID_HEAD_BUTTONS, ControlKind::Static, 12, 8, 240, 16);
    d.add(G::ID_BTN_NORMAL, ControlKind::Button, 12, 28, 112, 24, CF_DEFAULT);
    d.add(G::ID_BTN_DISABLED, ControlKind::Button, 132, 28, 112, 24, CF_DISABLED);
    d.add(G::ID_BTN_PRESSED, ControlKind::Button, 12, 58, 112, 24);
    d.add(G::ID_BTN_FOCUSED, ControlKind::Button, 132, 58, 112, 24);
    d.add(G::ID_CHK_OFF, ControlKind::CheckBox, 12, 92, 240, 18);
    d.add(G::ID_CHK_ON, ControlKind::CheckBox, 12, 112, 240, 18);
    d.add(G::ID_CHK_DIS_OFF, ControlKind::CheckBox, 12, 132, 240, 18, CF_DISABLED);
    d.add(G::ID_CHK_DIS_ON, ControlKind::CheckBox, 12, 152, 240, 18, CF_DISABLED);
    // This box is 34 high where the others have 18, which gives its caption room to wrap.
    d.add(G::ID_CHK_WRAP, ControlKind::CheckBox, 12, 172, 240, 34);
    d.add(G::ID_COMBO, ControlKind::ComboBox, 12, 214, 160, 22);
    d.add(G::ID_COMBO_DISABLED, ControlKind::ComboBox, 12, 242, 160, 22, CF_DISABLED);
    d.add(G::ID_DATE, ControlKind::DateTimePicker, 12, 272, 160, 22);
    d.add(G::ID_DATE_DISABLED, ControlKind::DateTimePicker, 12, 300, 160, 22, CF_DISABLED);
    d.add(G::ID_EDIT, ControlKind::Edit, 12, 332, 240, 22);
    d.add(G::ID_EDIT_SELECTED, ControlKind::Edit, 12, 360, 240, 22);
    d.add(G::ID_EDIT_DISABLED, ControlKind::Edit, 12, 388, 240, 22, CF_DISABLED);
    d.add(G::ID_EDIT_READONLY, ControlKind::Edit, 12, 416, 240, 22, CF_READONLY);
    // Column two: static texts, progress bars, image buttons, pictures.
    d.add(G::ID_ST_PLAIN, ControlKind::Static, 270, 28, 240, 16);
    d.add(G::ID_ST_PATH, ControlKind::Static, 270, 48, 240, 16, CF_PATH_ELLIPSIS);
    d.add(G::ID_ST_WORD, ControlKind::Static, 270, 68, 240, 16);
    d.add(G::ID_ST_WRAP, ControlKind::Static, 270, 88, 240, 44, CF_NO_ELLIPSIS);
    d.add(G::ID_ST_MARKUP, ControlKind::Static, 270, 136, 240, 16);
    d.add(G::ID_ST_DISABLED, ControlKind::Static, 270, 156, 240, 16, CF_DISABLED);
    d.add(G::ID_PROGRESS_0, ControlKind::Progress, 270, 180, 240, 10);
    d.add(G::ID_PROGRESS_HALF, ControlKind::Progress, 270, 196, 240, 10);
    d.add(G::ID_PROGRESS_FULL, ControlKind::Progress, 270, 212, 240, 10);
    d.add(G::ID_PROGRESS_OVER, ControlKind::Progress, 270, 228, 240, 10);
    d.add(G::ID_IMG_NORMAL, ControlKind::ImageButton, 270, 248, 112, 28);
    d.add(G::ID_IMG_DISABLED, ControlKind::ImageButton, 390, 248, 112, 28, CF_DISABLED);
    d.add(G::ID_IMG_PRESSED, ControlKind::ImageButton, 270, 282, 112, 28);
    d.add(G::ID_IMG_GROWN, ControlKind::ImageButton, 270, 316, 60, 28);
    d.add(G::ID_PIC_LOGO, ControlKind::Picture, 270, 354, 56, 56);
    d.add(G::ID_PIC_MAIL, ControlKind::Picture, 334, 354, 40, 40);
    d.add(G::ID_PIC_SERVER_MAIN, ControlKind::Picture, 334, 398, 40, 40);
    d.add(G::ID_PIC_SERVER_ABOUT, ControlKind::Picture, 382, 354, 128, 64);
    // Steps of 83 with a width of 75 leave gaps of 8. The last band spans 427 to 502, inside
    // column two, and the row ends at y 524, above the footer.
    for (int i = 0; i < 6; ++i) d.add(G::ID_BAND_FIRST + i, ControlKind::Picture, 12 + i * 83, 448, 75, 76);
    // Column three: arrows, marks, icons, the report list and the row list.
    for (int i = 0; i < 4; ++i) d.add(G::ID_ARROW_FIRST + i, ControlKind::Picture, 528 + i * 40, 8, 32, 16);
    // The twelfth mark starts at 528 + 11 * 20 = 748 and ends at 764, just inside the column's
    // edge at 768.
    for (int i = 0; i < 12; ++i) d.add(G::ID_MARK_FIRST + i, ControlKind::Picture, 528 + i * 20, 32, 16, 16);
    // Six icons to a row: index 7 lands in column 1, row 1, at (568, 96). Three rows end at y 168,
    // above the report list at 180, so a nineteenth icon would open a fourth row at 176 and
    // overlap the list.
    for (int i = 0; i < static_cast<int>(kBuiltInIconNames.size()); ++i)
        d.add(G::ID_ICON_FIRST + i, ControlKind::IconPicture, 528 + (i % 6) * 40, 56 + (i / 6) * 40, 32, 32);
    d.add(G::ID_LIST, ControlKind::ListCtrl, 528, 180, 240, 96);
    d.add(G::ID_ROWS, ControlKind::ListBox, 528, 284, 240, 120);
    // The footer: placed by the footer bar along the bottom edge.
    d.add(G::ID_FOOTER_ADD, ControlKind::FooterButton, 0, kFooterTop, 67, kFooterHeight);
    d.add(G::ID_FOOTER_HELP, ControlKind::FooterButton, 67, kFooterTop, 67, kFooterHeight);
    // The middle piece fills what the four buttons leave: 780 - 4 * 67 = 512. The five pieces must
    // add up to the dialog's width.
    d.add(G::ID_FOOTER_MIDDLE, ControlKind::FooterButton, 134, kFooterTop, 512, kFooterHeight, CF_DISABLED | CF_NO_TABSTOP);
    d.add(G::ID_FOOTER_PREVIEW, ControlKind::FooterButton, 646, kFooterTop, 67, kFooterHeight, CF_DISABLED);
    d.add(G::ID_FOOTER_START, ControlKind::FooterButton, 713, kFooterTop, 67, kFooterHeight);
    return d;
}

// A row of the row list: a band bitmap by its state and a caption.
class GalleryRow : public QWidget, public IListRow {
public:
    GalleryRow(QString caption, bool enabled, int width, int height) : caption_(std::move(caption)), enabled_(enabled) {
        resize(width, height);
    }
    // Only records the state; update() queues a repaint, and paintEvent then picks the band.
    void onRowSelected() override {
        selected_ = true;
        update();
    }
    void onRowDeselected() override {
        selected_ = false;
        update();
    }
    // The height given to the constructor comes back here through resize(), so there is no second
    // copy to keep in step.
    std::int32_t rowHeight() const override { return height(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Selection wins over the enabled state for the background: a selected disabled row is
        // drawn with 177, yet its caption keeps the grey of a disabled one.
        p.drawImage(rect(), loadSkin(SkinKind::Bitmap, selected_ ? 177 : enabled_ ? 178 : 179));
        p.setPen(enabled_ ? QColor(255, 255, 255) : QColor(200, 200, 200));
        p.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption_);
    }

private:
    QString caption_;
    bool enabled_;
    bool selected_ = false;
};

} // namespace

const DialogDef& CGalleryDlg::definition() {
    // Built on the first call and shared by all gallery dialogs, so the returned reference stays
    // valid after a dialog is gone.
    static const DialogDef def = makeDefinition();
    return def;
}

CGalleryDlg::CGalleryDlg(QWidget* parent) : CKavoBaseDlg(definition(), parent) {
    bind<CKavoPicCtrl>(ID_PIC_LOGO, 227, true, QStringLiteral("PNG"));
    bind<CKavoPicCtrl>(ID_PIC_MAIL, 313, true, QStringLiteral("PNG"));
    bind<CKavoPicCtrl>(ID_PIC_SERVER_ABOUT, 146, QStringLiteral("PNG"));
    bind<CKavoPicCtrl>(ID_PIC_SERVER_MAIN, 150, QStringLiteral("PNG"));
    for (int i = 0; i < 4; ++i) bind<CKavoPicCtrl>(ID_ARROW_FIRST + i, kArrows[i], false, QStringLiteral("PNG"));
    // The marks use twelve consecutive skin numbers, 271 to 282, so no table is needed.
    for (int i = 0; i < 12; ++i) bind<CKavoPicCtrl>(ID_MARK_FIRST + i, 271 + i, true, QStringLiteral("PNG"));
    for (int i = 0; i < 6; ++i) bind<CKavoPicCtrl>(ID_BAND_FIRST + i, kBands[i], true, QStringLiteral("BITMAP"));
}

HRESULT CGalleryDlg::loadUIStrings() {
    setWindowUIString(u"GALLERY_TITLE");
    // Pairs each control id with its text key. ID_FOOTER_MIDDLE has no entry and so gets no
    // caption here; combo boxes and the report list are filled further down.
    const std::pair<std::int32_t, const char16_t*> texts[] = {
        {ID_HEAD_BUTTONS, u"GALLERY_BUTTONS"},       {ID_BTN_NORMAL, u"GALLERY_BTN_NORMAL"},
        {ID_BTN_DISABLED, u"GALLERY_BTN_DISABLED"},  {ID_BTN_PRESSED, u"GALLERY_BTN_PRESSED"},
        {ID_BTN_FOCUSED, u"GALLERY_BTN_FOCUSED"},    {ID_CHK_OFF, u"GALLERY_CHK_OFF"},
        {ID_CHK_ON, u"GALLERY_CHK_ON"},              {ID_CHK_DIS_OFF, u"GALLERY_CHK_DIS_OFF"},
        {ID_CHK_DIS_ON, u"GALLERY_CHK_DIS_ON"},      {ID_CHK_WRAP, u"GALLERY_CHK_WRAP"},
        {ID_EDIT, u"GALLERY_EDIT_TEXT"},             {ID_EDIT_SELECTED, u"GALLERY_EDIT_SELECTED"},
        {ID_EDIT_DISABLED, u"GALLERY_EDIT_DISABLED"}, {ID_EDIT_READONLY, u"GALLERY_EDIT_READONLY"},
        {ID_ST_PLAIN, u"GALLERY_STATIC_PLAIN"},      {ID_ST_PATH, u"GALLERY_STATIC_PATH"},
        {ID_ST_WORD, u"GALLERY_STATIC_WORD"},        {ID_ST_WRAP, u"GALLERY_STATIC_WRAP"},
        {ID_ST_MARKUP, u"GALLERY_STATIC_MARKUP"},    {ID_ST_DISABLED, u"GALLERY_STATIC_DISABLED"},
        {ID_IMG_NORMAL, u"GALLERY_IMG_NORMAL"},      {ID_IMG_DISABLED, u"GALLERY_IMG_DISABLED"},
        {ID_IMG_PRESSED, u"GALLERY_IMG_PRESSED"},    {ID_IMG_GROWN, u"GALLERY_IMG_GROWN"},
        {ID_FOOTER_ADD, u"GALLERY_FOOTER_ADD"},      {ID_FOOTER_HELP, u"GALLERY_FOOTER_HELP"},
        {ID_FOOTER_PREVIEW, u"GALLERY_FOOTER_PREVIEW"}, {ID_FOOTER_START, u"GALLERY_FOOTER_START"},
    };
    for (const auto& [id, key] : texts) setDlgItemUIString(id, key);
    for (std::int32_t combo : {ID_COMBO, ID_COMBO_DISABLED}) {
        auto* c = itemAs<CKavoCtrlComboBox>(combo);
        for (const char16_t* key : {u"GALLERY_COMBO_1", u"GALLERY_COMBO_2", u"GALLERY_COMBO_3"})
            c->addItem(qs(getUIText(key)));
        // Index 2 is the third item, so it can be chosen only after the loop has added all three.
        c->setCurrentIndex(2);
    }
    auto* list = itemAs<CKavoListCtrl>(ID_LIST);
    // The widths add up to 60 + 70 + 100 = 230, within the list's 240.
    list->addColumn(qs(getUIText(u"GALLERY_LIST_COL1")), sx(60));
    list->addColumn(qs(getUIText(u"GALLERY_LIST_COL2")), sx(70));
    list->addColumn(qs(getUIText(u"GALLERY_LIST_COL3")), sx(100));
    list->setColumnMayShorten(2);  // item names
    // The ROW keys name cells, not rows: ROW1 to ROW3 fill the three columns, and the same row is
    // added three times.
    for (int i = 0; i < 3; ++i)
        list->addRow({qs(getUIText(u"GALLERY_LIST_ROW1")), qs(getUIText(u"GALLERY_LIST_ROW2")), qs(getUIText(u"GALLERY_LIST_ROW3"))});
    // A dialog without a header just goes without the menu entries.
    if (header())
        header()->setMenuItems({{2001, qs(getUIText(u"GALLERY_MENU_ABOUT"))}, {2002, qs(getUIText(u"GALLERY_MENU_HELP"))}});
    return S_OK;
}

bool CGalleryDlg::OnInitDialog() {
    // Texts come first, because the selection set below needs the edit field's text in place.
    loadUIStrings();
    itemAs<CKavoCtrlCheckBox>(ID_CHK_ON)->setCheck(1);
    itemAs<CKavoCtrlCheckBox>(ID_CHK_DIS_ON)->setCheck(1);
    // Fixed dates keep the picture the same whatever day it is taken.
    itemAs<CKavoCtrlDateTimePicker>(ID_DATE)->setDate(QDate(2024, 3, 31));
    itemAs<CKavoCtrlDateTimePicker>(ID_DATE_DISABLED)->setDate(QDate(2024, 10, 27));
    itemAs<CKavoCtrlEdit>(ID_EDIT_SELECTED)->setSelection(9, 4);
    // Entry i goes to ID_PROGRESS_0 + i, so the order must follow the enum: ID_PROGRESS_FULL gets
    // 10000, and ID_PROGRESS_OVER gets 12000 to show a value past full.
    const int positions[] = {0, 5000, 10000, 12000};
    for (int i = 0; i < 4; ++i) {
        auto* bar = itemAs<CMyProgressCtrl>(ID_PROGRESS_0 + i);
        bar->initialize();
        bar->setPos(positions[i]);
    }
    for (std::int32_t id : {ID_IMG_NORMAL, ID_IMG_DISABLED, ID_IMG_PRESSED, ID_IMG_GROWN})
        itemAs<CKavoCtrlButton2>(id)->initialize();
    for (int i = 0; i < static_cast<int>(kBuiltInIconNames.size()); ++i) {
        auto* icon = itemAs<CTransparentPicCtrl>(ID_ICON_FIRST + i);
        icon->initialize(metrics().UI_ICON_MEDIUM);
        // A string_view need not end in a null character, so its length is passed along with the
        // pointer.
        const std::string_view name = kBuiltInIconNames[static_cast<std::size_t>(i)];
        icon->SetIcon(CIconLoader::iconByName(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())),
                                             metrics().UI_ICON_MEDIUM));
    }
    auto* rows = itemAs<CDlgListBox>(ID_ROWS);
    const std::pair<const char16_t*, bool> rowTexts[] = {{u"GALLERY_ROW_SELECTED", true}, {u"GALLERY_ROW_ENABLED", true},
                                                        {u"GALLERY_ROW_DISABLED", false}, {u"GALLERY_ROW_ENABLED", true}};
    for (const auto& [key, enabled] : rowTexts) {
        // The scroll bar's width is left free, so the bar does not cover the rows. It is needed:
        // four rows of 44 make 176, more than the list's height of 120.
        std::unique_ptr<IListRow> row = std::make_unique<GalleryRow>(qs(getUIText(key)), enabled, rows->width() - rows->verticalScrollBar()->sizeHint().width(), sy(44));
        int index = -1;
        rows->addItem(row, index);
    }
    // Must follow the loop, since row 0 has to exist; it is the one captioned as selected.
    rows->selectItem(0);
    // The second group runs from the right edge inwards: START, defined at 713, comes before
    // PREVIEW at 646.
    placeFooter({ID_FOOTER_ADD, ID_FOOTER_HELP}, {ID_FOOTER_START, ID_FOOTER_PREVIEW}, ID_FOOTER_MIDDLE);
    return true;
}

void CGalleryDlg::prepare(Focus focus, std::int32_t hoverId) {
    // The pressed faces are set whatever focus is asked for, and nothing here releases them again.
    itemAs<CKavoCtrlButton>(ID_BTN_PRESSED)->setDown(true);
    itemAs<CKavoCtrlButton2>(ID_IMG_PRESSED)->setDown(true);
    itemAs<CFooterButton>(ID_FOOTER_START)->setDown(true);
    switch (focus) {
    case Focus::Button: setFocusItem(ID_BTN_FOCUSED); break;
    case Focus::CheckBox: setFocusItem(ID_CHK_ON); break;
    case Focus::Edit: {
        setFocusItem(ID_EDIT_SELECTED);
        // Taking the focus can change an edit field's selection, so the one from OnInitDialog is
        // set again, after the focus call.
        itemAs<CKavoCtrlEdit>(ID_EDIT_SELECTED)->setSelection(9, 4);
        break;
    }
    }
    // The pointer over a skinned button shows its hover face.
    if (QWidget* hovered = item(hoverId)) QTest::mouseMove(hovered, hovered->rect().center());
}

// Covers the whole dialog with one dark grey and does not call the base class, so no base painting
// shows behind the controls.
void CGalleryDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(50, 50, 50));
}

// The old path is read in the initializer list, before the body switches files. The fixture folder
// macro must be a string literal, as it is joined to the file name at compile time.
GalleryTexts::GalleryTexts() : saved_(CIniFileMgr::getInstance()->path()) {
    CIniFileMgr::getInstance()->initialize(platform::fromUtf8(DUVA_SCREENS_FIXTURES "/Gallery.ini"));
}

// Objects that overlap must end in reverse order, or an earlier one's saved path would replace the
// file a later one still uses.
GalleryTexts::~GalleryTexts() { CIniFileMgr::getInstance()->initialize(saved_); }
