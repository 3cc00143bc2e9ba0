// What shows the focus and what lights up under the pointer: every control that takes the focus
// shows it, and a control that does not act (the footer's filler, a disabled button) never
// takes the hover face.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEnterEvent>
#include <QPainter>

#include "Gallery.h"
#include "support/qt/QtTestSupport.h"
#include "support/qt/QtUi.h"
#include "ui/qt/FocusCheck.h"
#include "ui/qt/FooterButton.h"
#include "ui/qt/KavoCtrlButton2.h"

DUVA_QT_UI_TESTS();

namespace {

// The pointer comes in over the widget, as Qt tells a widget, enabled or not.
void pointerIn(QWidget& w) {
    QEnterEvent enter(QPointF(2, 2), w.mapToGlobal(QPointF(2, 2)), w.mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(&w, &enter);
}

} // namespace

TEST(Focus, EveryControlThatTakesTheFocusShowsItAtEveryScale) {
    GalleryTexts texts;
    for (int dpi : {96, 144, 192}) {
        qttest::ScopedDpi scale(dpi);
        CGalleryDlg gallery;
        qttest::showActive(gallery);
        ASSERT_TRUE(gallery.isActiveWindow()) << dpi;
        // The gallery's combo box and row list among them.
        for (const std::string& p : ui::qt::checkFocusShown(gallery)) ADD_FAILURE() << dpi << ": " << p;
        gallery.hide();
    }
}

// A control that takes the focus and draws the same face either way.
class Blind : public QWidget {
public:
    explicit Blind(QWidget* parent) : QWidget(parent) {
        setFocusPolicy(Qt::StrongFocus);
        setGeometry(600, 420, 40, 20);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::gray); }
};

TEST(Focus, TheCheckFindsAControlThatLooksTheSameWithTheFocus) {
    GalleryTexts texts;
    CGalleryDlg gallery;
    gallery.bind<Blind>(4242);
    qttest::showActive(gallery);
    gallery.item(4242)->setGeometry(600, 420, 40, 20);
    const std::vector<std::string> found = ui::qt::checkFocusShown(gallery);
    EXPECT_NE(std::find(found.begin(), found.end(), "QWidget 4242 does not show the focus"), found.end())
        << (found.empty() ? "" : found.front());
}

TEST(Hover, TheFooterFillerAndDisabledButtonsNeverLightUp) {
    GalleryTexts texts;
    CGalleryDlg gallery;
    qttest::showActive(gallery);
    for (std::int32_t id : {CGalleryDlg::ID_FOOTER_MIDDLE, CGalleryDlg::ID_FOOTER_PREVIEW, CGalleryDlg::ID_IMG_DISABLED}) {
        QWidget* w = gallery.item(id);
        ASSERT_FALSE(w->isEnabled()) << id;
        const QImage before = qttest::grab(*w);
        pointerIn(*w);
        qttest::pump();
        if (auto* footer = dynamic_cast<CFooterButton*>(w)) {
            EXPECT_FALSE(footer->hover()) << id;
        }
        EXPECT_EQ(qttest::grab(*w), before) << id;
    }
    // An enabled one does, and a button disabled while the pointer is over it goes back.
    auto* add = gallery.itemAs<CFooterButton>(CGalleryDlg::ID_FOOTER_ADD);
    const QImage normal = qttest::grab(*add);
    pointerIn(*add);
    qttest::pump();
    EXPECT_TRUE(add->hover());
    EXPECT_NE(qttest::grab(*add), normal);
    add->setEnabled(false);
    qttest::pump();
    EXPECT_FALSE(add->hover());
}
