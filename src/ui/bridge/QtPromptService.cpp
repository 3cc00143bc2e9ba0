/*
 * Translates a Win32-style message box request into a QMessageBox and its button back into an ID
 * code. messageBox() has runDialogFromAnyThread() build the box through makeBox(), waits for it to
 * end and passes the result to answerFor(). The type holds buttons and icon in separate bit
 * fields, each masked out before comparing: MB_YESNO | MB_ICONQUESTION gives Yes and No with the
 * question icon, and pressing Yes returns IDYES.
 */
#include "ui/bridge/QtPromptService.h"

#include <string>

#include <QMessageBox>

#include "ui/bridge/RunDialog.h"

namespace pw = platform::window;

namespace ui::bridge {

namespace {

// The length is passed explicitly because a string view need not end in a null character.
QString qtext(std::u16string_view s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }

QMessageBox::Icon iconFor(std::uint32_t type) {
    switch (type & pw::MB_ICONMASK) {
    case pw::MB_ICONERROR: return QMessageBox::Critical;
    case pw::MB_ICONQUESTION: return QMessageBox::Question;
    case pw::MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case pw::MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

} // namespace

QMessageBox* QtPromptService::makeBox(QWidget* owner, std::u16string_view text, std::u16string_view caption,
                                      std::uint32_t type) {
    auto* box = new QMessageBox(owner);
    box->setTextFormat(Qt::PlainText);  // a name like "<b>x</b>" shows those characters
    box->setText(qtext(text));
    box->setWindowTitle(qtext(caption));
    box->setIcon(iconFor(type));
    switch (type & pw::MB_TYPEMASK) {
    case pw::MB_OKCANCEL:
        box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box->setDefaultButton(QMessageBox::Ok);
        // Escape or closing the box then answers IDCANCEL.
        box->setEscapeButton(QMessageBox::Cancel);
        break;
    // No escape button is named, so Qt takes the only button with the No role, and Escape answers
    // IDNO.
    case pw::MB_YESNO:
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box->setDefaultButton(QMessageBox::Yes);
        break;
    // Covers MB_OK and every button set not listed above; Escape counts as OK.
    default:
        box->setStandardButtons(QMessageBox::Ok);
        box->setEscapeButton(QMessageBox::Ok);
        break;
    }
    return box;
}

// A QMessageBox finishes with the value of the pressed standard button, not with Accepted or
// Rejected, so those values are mapped here.
int QtPromptService::answerFor(int boxResult) {
    switch (boxResult) {
    case QMessageBox::Ok: return pw::IDOK;
    case QMessageBox::Cancel: return pw::IDCANCEL;
    case QMessageBox::Yes: return pw::IDYES;
    case QMessageBox::No: return pw::IDNO;
    default: return 0;
    }
}

int QtPromptService::messageBox(pw::WindowHandle owner, std::u16string_view text, std::u16string_view caption,
                                std::uint32_t type) {
    // The texts are copied now: the box is made on the GUI thread while this thread waits.
    const std::u16string t(text), c(caption);
    const int result = runDialogFromAnyThread(owner, [&](QWidget* parent) { return makeBox(parent, t, c, type); });
    return answerFor(result);
}

} // namespace ui::bridge
