// The control gallery at the three scales: the layout rules and the key table hold for it.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "Gallery.h"
#include "support/qt/QtTestSupport.h"
#include "support/qt/QtUi.h"
#include "ui/qt/KavoCtrlButton.h"
#include "ui/qt/LayoutInspector.h"

DUVA_QT_UI_TESTS();

TEST(Gallery, LayoutAndKeysHoldAtEveryScale) {
    GalleryTexts texts;
    for (int dpi : {96, 144, 192}) {
        qttest::ScopedDpi scale(dpi);
        CGalleryDlg gallery;
        gallery.show();  // made while being shown, as a program shows its windows
        gallery.activateWindow();
        ASSERT_TRUE(qttest::waitUntil([&] { return gallery.isActiveWindow(); })) << dpi;
        gallery.prepare(CGalleryDlg::Focus::Button, CGalleryDlg::ID_FOOTER_HELP);
        for (const std::string& p : ui::qt::describeProblems(gallery)) ADD_FAILURE() << dpi << ": " << p;
        for (const std::string& p : ui::qt::checkKeys(gallery)) ADD_FAILURE() << dpi << ": " << p;
        // Every control of the template is there and placed inside the window.
        EXPECT_EQ(gallery.items().size(), CGalleryDlg::definition().controls.size());

        // Return, Esc and Ctrl+Break never end it; Enter presses the focused button.
        QSignalSpy pressed(gallery.itemAs<CKavoCtrlButton>(CGalleryDlg::ID_BTN_FOCUSED), &QAbstractButton::clicked);
        QWidget* edit = gallery.item(CGalleryDlg::ID_EDIT);
        edit->setFocus();
        for (auto [key, mods] : {std::pair{Qt::Key_Return, Qt::NoModifier}, std::pair{Qt::Key_Escape, Qt::NoModifier},
                                 std::pair{Qt::Key_Pause, Qt::ControlModifier}})
            QTest::keyClick(edit, key, mods);
        EXPECT_TRUE(gallery.isVisible()) << dpi;
        gallery.setFocusItem(CGalleryDlg::ID_BTN_FOCUSED);
        QTest::keyClick(gallery.item(CGalleryDlg::ID_BTN_FOCUSED), Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(pressed.size(), 1) << dpi;
        EXPECT_TRUE(gallery.isVisible()) << dpi;
        gallery.hide();
    }
}
