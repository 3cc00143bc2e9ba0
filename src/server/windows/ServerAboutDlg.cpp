/*
 * Shows the about box and works out its version line from the registry. OnInitDialog() passes the
 * translated label to versionText(), which appends the installed version, or returns the label
 * alone when the value cannot be used. The other texts come from loadUIStrings(), and OK ends the
 * dialog.
 */
#include "server/windows/ServerAboutDlg.h"

#include <QPainter>

#include "common/log/DebugLog.h"
#include "platform/registry/RegistryKey.h"
#include "platform/window/PromptService.h"
#include "server/windows/ServerDialogIds.h"
#include "ui/qt/Colors.h"
#include "ui/qt/DialogTexts.h"
#include "ui/qt/KavoPicCtrl.h"

namespace pw = platform::window;
namespace reg = platform::registry;
using namespace server_dialog::about;

namespace {

constexpr int kFooterTop = 196;
constexpr std::size_t kMaxVersion = 64;

DialogDef makeDefinition() {
    DialogDef d{100, u"DLG_ABOUT", 360, kFooterTop + 24, KeyRule::Swallow, true, {}};
    d.add(IDC_PICTURE, ControlKind::Picture, 60, 12, 240, 120);
    d.add(IDC_VERSION, ControlKind::Static, 12, 144, 336, 18);
    d.add(IDC_NOTICE, ControlKind::Static, 12, 166, 336, 18);
    // Disabled strip that fills the footer left of OK: 293 + 67 = 360, the dialog's width.
    // OnInitDialog() passes the same number to placeFooter(), so the two must match.
    d.add(1055, ControlKind::FooterButton, 0, kFooterTop, 293, 24, CF_DISABLED | CF_NO_TABSTOP);
    d.add(IDC_OK, ControlKind::FooterButton, 293, kFooterTop, 67, 24);
    return d;
}

} // namespace

const DialogDef& CServerAboutDlg::definition() {
    static const DialogDef def = makeDefinition();
    return def;
}

CServerAboutDlg::CServerAboutDlg(QWidget* parent) : CKavoBaseDlg(definition(), parent) {
    bind<CKavoPicCtrl>(IDC_PICTURE, 146, true, QStringLiteral("PNG"));
}

std::u16string CServerAboutDlg::versionText(const std::u16string& label) {
    constexpr const char16_t* kMethod = u" (CAboutDlg::initialize)";
    reg::RegistryKey key;
    std::uint32_t err = reg::RegistryKey::open(reg::Root::LocalMachine, u"Software\\Brimvale\\Kestrom", key);
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    // Queried only once the key is open, so err holds the first failure and a single check covers
    // both steps.
    if (err == 0) err = key.queryValue(u"CurrentVersion", type, data);
    if (err != 0) {
        LOG_FAILED(kMethod, hresultFromWin32(err));
        return label;
    }
    // Sizes are in bytes, two per character, so an odd size is no UTF-16 text. The extra character
    // is room for a closing zero: 64 characters and the zero make 130 bytes, the largest size
    // accepted.
    if (type != reg::REG_SZ || data.size() % 2 != 0 || data.size() / 2 > kMaxVersion + 1) {
        LOG_ERR(kMethod, u"CurrentVersion is no version text (type %u, %u bytes)", type,
                static_cast<unsigned>(data.size()));
        return label;
    }
    std::u16string version;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        // Joins the low byte and the high byte: 0x35, 0x00 gives "5". A registry string need not
        // end in zero, so the loop also stops at the end of the data.
        const char16_t c = static_cast<char16_t>(data[i] | data[i + 1] << 8);
        if (c == 0) break;
        // A control character, a line break for example, rejects the whole value rather than
        // showing the part before it.
        if (c < 0x20) return label;
        version.push_back(c);
    }
    return label + version;
}

HRESULT CServerAboutDlg::loadUIStrings() {
    return loadItemTexts(*this,
                         {
                             {0, u"DLG_ABOUT_TITLE_KREL"},
                             {IDC_NOTICE, u"DLG_ABOUT_COPY"},
                             {IDC_OK, u"DLG_ABOUT_BTN_OK"},
                         },
                         u" (CAboutDlg::loadUIStrings)");
}

bool CServerAboutDlg::OnInitDialog() {
    setItemsFont({IDC_VERSION, IDC_NOTICE}, metrics().UI_FONT_NORMAL);
    // Set here because this text is put together from two sources; loadUIStrings() leaves
    // IDC_VERSION out and so does not overwrite it.
    setItemText(IDC_VERSION, versionText(getUIText(u"DLG_ABOUT_VER_KREL")));
    LOG_IF_FAILED(u" (CAboutDlg::OnInitDialog)", loadUIStrings());
    placeFooter({}, {IDC_OK}, 1055);
    return true;
}

void CServerAboutDlg::onCommand(std::int32_t id, int) {
    if (id == IDC_OK) done(pw::IDOK);
}

void CServerAboutDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ui::qt::kDarkBackground);
}
