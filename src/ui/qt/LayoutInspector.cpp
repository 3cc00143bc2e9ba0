/*
 * Turns a live dialog into plain data that the layout check can judge without widgets, and puts
 * the problems into words. snapshotLayout() collects the rectangles, visibility and text needs of
 * the header and controls; checkLayout() and describeProblems() both work from such a snapshot.
 * checkKeys() reads the widgets directly, for tab order and Alt keys.
 */
#include "ui/qt/LayoutInspector.h"

#include <algorithm>

#include "platform/text/Utf.h"
#include "ui/core/Mnemonic.h"
#include "ui/qt/Header.h"
#include "ui/qt/IDialogControl.h"
#include "ui/qt/KavoBaseDlg.h"
#include "ui/qt/Paint.h"
#include "ui/qt/QtText.h"

namespace ui::qt {

namespace {
// At 96 dpi: closer than this, a label and what stands beside it read as one.
constexpr int kMinTextGap = 4;
} // namespace

LayoutSnapshot snapshotLayout(const CKavoBaseDlg& dialog) {
    LayoutSnapshot s;
    s.client = UiRect::fromSize(0, 0, dialog.width(), dialog.height());
    s.minTextGap = dialog.sx(kMinTextGap);
    if (CHeader* h = dialog.header()) {
        LayoutItem band;
        // The header is not among items(), so it gets an id of its own.
        band.id = -1;
        band.kind = "header band";
        band.rect = toUiRect(h->geometry());
        // Asks whether the header would show if the dialog did, so a dialog not yet on screen can
        // be inspected too.
        band.visible = h->isVisibleTo(&dialog);
        s.items.push_back(band);
    }
    for (const auto& [id, widget] : dialog.items()) {
        LayoutItem item;
        item.id = id;
        item.rect = toUiRect(widget->geometry());
        item.visible = widget->isVisibleTo(&dialog);
        const ControlDef* def = dialog.definition().find(id);
        item.overlapAllowed = def && (def->flags & CF_OVERLAP);
        // A plain Qt widget without this interface tells nothing of its text and is known only by
        // its class name.
        if (auto* c = dynamic_cast<const IDialogControl*>(widget))
            c->describeLayout(item);
        else
            item.kind = widget->metaObject()->className();
        // The control tells where its text lies in its own coordinates.
        if (!item.textRect.empty()) item.textRect = item.textRect.moved(item.rect.left, item.rect.top);
        if (!item.inkRect.empty()) item.inkRect = item.inkRect.moved(item.rect.left, item.rect.top);
        s.items.push_back(item);
    }
    return s;
}

// The leading :: picks the global check, which takes a snapshot.
std::vector<LayoutProblem> checkLayout(const CKavoBaseDlg& dialog) { return ::checkLayout(snapshotLayout(dialog)); }

std::vector<std::string> describeProblems(const CKavoBaseDlg& dialog) {
    // Kept for the whole loop, because each problem is described against the snapshot it was found
    // in.
    const LayoutSnapshot s = snapshotLayout(dialog);
    std::vector<std::string> out;
    for (const LayoutProblem& p : ::checkLayout(s)) out.push_back(p.describe(s));
    return out;
}

std::vector<std::string> checkKeys(const CKavoBaseDlg& dialog) {
    std::vector<std::string> problems;
    // The tab chain, as Qt will walk it, restricted to the dialog's own controls.
    std::vector<QWidget*> expected;
    for (const auto& [id, w] : dialog.items())
        if (w->focusPolicy() & Qt::TabFocus) expected.push_back(w);
    if (!expected.empty()) {
        std::vector<QWidget*> walked;
        QWidget* w = expected.front();
        // The focus chain is a ring that also holds other widgets, which are passed over. The walk
        // ends when all expected controls are found, when it is back at the start, or at the
        // guard's limit.
        for (int guard = 0; guard < 10000 && walked.size() < expected.size(); ++guard) {
            if (std::find(expected.begin(), expected.end(), w) != expected.end() &&
                std::find(walked.begin(), walked.end(), w) == walked.end())
                walked.push_back(w);
            w = w->nextInFocusChain();
            if (w == expected.front()) break;
        }
        // Compares order as well as content: expected A, B, C against a walk of A, C, B is a
        // problem, and so is a control the walk never met.
        if (walked != expected) problems.push_back("the tab order differs from the template's order");
    }
    std::vector<std::u16string> captions;
    for (const auto& [id, w] : dialog.items())
        if (auto* c = dynamic_cast<const IDialogControl*>(w); c && !c->mnemonicCaption().isEmpty())
            captions.push_back(u16(c->mnemonicCaption()));
    // Each shared key gives one message, however many controls claim it.
    for (char16_t key : sharedMnemonics(captions))
        problems.push_back("more than one control answers Alt+" + platform::toUtf8(std::u16string(1, key)));
    return problems;
}

} // namespace ui::qt
