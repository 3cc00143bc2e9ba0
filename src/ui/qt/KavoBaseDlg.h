#pragma once
// The base of every dialog of the client and the sharing server. A dialog is built from its
// template table (DialogDef): its controls are made at the table's 96-dpi rectangles scaled
// with the dialog's copy of the scaling state, in table order (the tab order); a dialog binds
// its own control classes by id before it is shown (bind<CFooterButton>(1039)), the rest get the
// dark control of their kind. Its texts come from its section of the UI-string file; it shows
// message boxes with the product name as caption, starts the help viewer on F1, follows the key
// table for Return, Esc and Ctrl+Break, opens its header band's window menu from the keyboard
// and the band (WindowMenuKeys.h), and has a product window handle through which posted messages
// and questions from workers reach it.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QDialog>
#include <QFont>

#include "platform/error/HResult.h"
#include "platform/window/Message.h"
#include "platform/window/WindowHandle.h"
#include "ui/core/DialogDef.h"
#include "ui/core/DialogStrings.h"
#include "ui/core/DpiState.h"
#include "ui/core/IDialogItems.h"
#include "ui/core/LayoutMetrics.h"

class CHeader;
class CWindowMenuKeys;

// Notification codes the controls send to their dialog.
constexpr int BN_CLICKED = 0;
constexpr int CBN_SELCHANGE = 1;
constexpr int LBN_SELCHANGE = 1;
constexpr int EN_CHANGE = 0x300;
constexpr int EN_KILLFOCUS = 0x200;
constexpr int DTN_DATETIMECHANGE = -759;

class CKavoBaseDlg : public QDialog, public IDialogItems {
    Q_OBJECT
public:
    // Takes the process-wide scaling state (read first when it is not) and the common texts.
    CKavoBaseDlg(const DialogDef& def, QWidget* parent = nullptr);
    ~CKavoBaseDlg() override;

    // Makes control `id` of the template as a T (constructor arguments first, the dialog as
    // parent last). Before the dialog is initialised.
    template <class T, class... Args>
    T& bind(std::int32_t id, Args&&... args) {
        auto* widget = new T(std::forward<Args>(args)..., this);
        adopt(id, widget);
        return *widget;
    }
    QWidget* item(std::int32_t id) const;
    template <class T>
    T* itemAs(std::int32_t id) const {
        return dynamic_cast<T*>(item(id));
    }
    // Every control, in table order.
    const std::vector<std::pair<std::int32_t, QWidget*>>& items() const { return items_; }

    // Makes the remaining controls, places everything, sets the tab order and runs
    // OnInitDialog; once. Showing the dialog does it too.
    void initDialog();
    bool initialized() const { return initialized_; }

    const DialogDef& definition() const { return def_; }
    _DPI_STATE& dpiState() { return dpi_; }
    const UiMetrics& metrics() const { return metrics_; }
    int sx(int n) const { return scaleX(dpi_, n); }
    int sy(int n) const { return scaleY(dpi_, n); }
    // A template rectangle in this dialog's pixels (below the header band).
    QRect scaledRect(const UiRect& rect96) const;
    CHeader* header() const { return header_; }
    int headerHeight() const;
    // The title band below the header's strip, `height` scaled pixels, belongs to the window
    // menu too: a right-click on it opens the menu. 0 (the default): the strip alone.
    void setMenuBand(int height) { menuBand_ = height; }
    // A point of the dialog on the strip or the title band.
    bool inWindowMenuBand(const QPoint& at) const;
    // Opens the header's window menu at a point of the dialog; false when it has none. Nothing
    // more while it is open.
    bool showWindowMenu(const QPoint& at);
    // Where the keyboard opens it: the left end under the strip.
    QPoint windowMenuKeyPoint() const;
    // Lays the footer out along the bottom edge (CFooterBar): the footer buttons `left` from the
    // left, `right` from the right (the first one rightmost), control `middle` between them. Once
    // the captions are set: the buttons' widths follow them.
    void placeFooter(std::initializer_list<std::int32_t> left, std::initializer_list<std::int32_t> right,
                     std::int32_t middle);
    // The dialog's face at `cellHeight` pixels (a UI_FONT_ metric), in `weight` when one is given,
    // on controls `ids`.
    void setItemsFont(std::initializer_list<std::int32_t> ids, int cellHeight,
                      std::optional<QFont::Weight> weight = std::nullopt);
    // Digits only, at most `digits` of them, in edit field `id`.
    void limitDigits(std::int32_t id, int digits);

    // Texts of the dialog's section.
    HRESULT getUIString(std::u16string_view key, std::u16string& text) const;
    std::u16string getUIText(std::u16string_view key) const;
    void setDlgItemUIString(std::int32_t id, std::u16string_view key);
    int showUIMessage(std::u16string_view key, std::uint32_t type);
    void showErrorMessage(HRESULT code);
    void launchHelp();
    // The sharing server's two: the exit question (IDYES or IDNO) and the window's own text.
    int showExitWarning();
    void setWindowUIString(std::u16string_view key);
    const std::u16string& productName() const { return strings_.productName(); }
    const DialogStrings& strings() const { return strings_; }

    // Set: Esc is swallowed whatever the key rule (no dialog of the client sets it).
    void setSwallowEsc(bool swallow) { swallowEsc_ = swallow; }

    platform::window::WindowHandle getWindowHandle() const { return handle_; }

    // IDialogItems
    void setItemText(std::int32_t id, const std::u16string& text) override;
    std::u16string itemText(std::int32_t id) const override;
    void enableItem(std::int32_t id, bool enable) override;
    bool isItemEnabled(std::int32_t id) const override;
    void showItem(std::int32_t id, bool show) override;
    bool isItemVisible(std::int32_t id) const override;
    void setCheck(std::int32_t id, std::int32_t check) override;
    std::int32_t check(std::int32_t id) const override;
    void selectIndex(std::int32_t id, std::int32_t index) override;
    std::int32_t selectedIndex(std::int32_t id) const override;
    void setItemList(std::int32_t id, const std::vector<std::u16string>& items) override;
    std::vector<std::u16string> itemList(std::int32_t id) const override;
    void setItemTime(std::int32_t id, std::int64_t time) override;
    std::int64_t itemTime(std::int32_t id) const override;
    void setItemPos(std::int32_t id, std::int32_t pos) override;
    std::int32_t itemPos(std::int32_t id) const override;
    void setFocusItem(std::int32_t id) override;
    std::int32_t focusItem() const override;
    void setCloseBlocked(bool blocked) override { closeBlocked_ = blocked; }
    bool closeBlocked() const override { return closeBlocked_; }
    void endDialog(std::int32_t result) override { done(result); }

    // How the help viewer is started (tests replace it); the default starts and watches it
    // (HelpViewer.h). 0 when it started, else the Win32 error of the start; `failedLater` when
    // it turned out to show nothing.
    using HelpSpawner = std::function<std::uint32_t(const HelpCommand&, std::function<void()> failedLater)>;
    static void setHelpSpawner(HelpSpawner spawner);

protected:
    // Every dialog reads its texts here and calls it from its OnInitDialog.
    virtual HRESULT loadUIStrings() = 0;
    // After the controls are made and placed.
    virtual bool OnInitDialog() { return true; }
    // A control's notice: its id and code (BN_CLICKED ...).
    virtual void onCommand(std::int32_t id, int code);
    // A message posted to the dialog's window handle.
    virtual std::intptr_t onMessage(const platform::window::Message& msg);
    // An item of the header band's menu.
    virtual void OnSysCommand(int id);
    // Cancel: Esc in dialogs that keep it, the frame's close box. Ends with IDCANCEL.
    virtual void OnCancel();

    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // An edit field that loses the focus to another control of the application sends
    // EN_KILLFOCUS (not when only the window lost the activation, as to a message box).
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void adopt(std::int32_t id, QWidget* widget);
    QWidget* makeDefault(const ControlDef& def);
    void placeControls();
    void chainTabOrder();

    DialogDef def_;
    _DPI_STATE dpi_;
    UiMetrics metrics_;
    DialogStrings strings_;
    std::vector<std::pair<std::int32_t, QWidget*>> items_;
    CHeader* header_ = nullptr;
    platform::window::WindowHandle handle_;
    bool initialized_ = false;
    bool closeBlocked_ = false;
    bool swallowEsc_ = false;
    int menuBand_ = 0;
    CWindowMenuKeys* menuKeys_ = nullptr;
};
