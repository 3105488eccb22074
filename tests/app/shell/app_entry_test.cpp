#include <gtest/gtest.h>

#include <QtGui/QAction>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleFactory>

#include "app/shell/app_entry.h"

// The app library links and runs on the offscreen platform.
TEST(AppTests, RunOnTheOffscreenPlatform) {
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
}

// Greyed-out menu items (the tray menu's "Report a problem…" while it cannot run) show
// their text once, in the disabled grey, without a light copy offset beside it.
TEST(DarkAppearance, DisabledMenuTextHasNoLightEtching) {
    const QPalette savedPalette = QApplication::palette();
    const QString savedStyle = QApplication::style()->name();
    quillmoor::applyDarkAppearance();
    {
        QMenu menu;
        menu.addAction(QStringLiteral("Report a problem…"))->setEnabled(false);
        menu.adjustSize();
        const QImage image = menu.grab().toImage();
        const int disabledGrey = qGray(QApplication::palette().color(QPalette::Disabled, QPalette::Text).rgb());
        int lighter = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) > disabledGrey + 24)
                    ++lighter;
        EXPECT_EQ(lighter, 0);
    }
    QApplication::setStyle(QStyleFactory::create(savedStyle));
    QApplication::setPalette(savedPalette);
}
