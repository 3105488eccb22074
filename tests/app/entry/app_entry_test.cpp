#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include <QtGui/QAction>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleFactory>

#include "app/ui/dark_appearance.h"
#include "app/ui/quillmoor_theme.h"

namespace {

// The application's look before a test themed it, given back when the test ends. Per-class
// settings cannot be removed: each class gets back what it had, so later tests see no change.
class SavedAppearance {
public:
    SavedAppearance() {
        for (const char* kind : {"QMenu", "QMenuBar", "QTipLabel", "QMessageBox", "QMessageBoxLabel", "QComboMenuItem"})
            m_byClass.emplace_back(kind, QApplication::font(kind), QApplication::palette(kind));
    }
    ~SavedAppearance() {
        QApplication::setStyle(QStyleFactory::create(m_style));
        QApplication::setPalette(m_palette);
        QApplication::setFont(m_font);
        for (const auto& [kind, font, palette] : m_byClass) {
            QApplication::setFont(font, kind);
            QApplication::setPalette(palette, kind);
        }
        QToolTip::setPalette(m_tipPalette);
        QToolTip::setFont(m_tipFont);
    }
    SavedAppearance(const SavedAppearance&) = delete;
    SavedAppearance& operator=(const SavedAppearance&) = delete;

private:
    QPalette m_palette = QApplication::palette();
    QFont m_font = QApplication::font();
    QPalette m_tipPalette = QToolTip::palette();
    QFont m_tipFont = QToolTip::font();
    QString m_style = QApplication::style()->name();
    std::vector<std::tuple<const char*, QFont, QPalette>> m_byClass;
};

}  // namespace

// The app library links and runs on the offscreen platform.
TEST(AppTests, RunOnTheOffscreenPlatform) {
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
}

// Greyed-out menu items (the tray menu's "Report a problem…" while it cannot run) show
// their text once, in the disabled grey, without a light copy offset beside it.
TEST(DarkAppearance, DisabledMenuTextHasNoLightEtching) {
    const SavedAppearance saved;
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
}

// Qt's own widgets (menus, the tray menu, tooltips, message boxes) take the theme's font and
// colours from the application, not the system font and Fusion's blue.
TEST(DarkAppearance, MenusTooltipsAndMessageBoxesTakeTheThemesFontAndColours) {
    namespace T = quillmoor::QuillmoorTheme;
    const SavedAppearance saved;
    quillmoor::applyDarkAppearance();
    {
        QMenu menu;
        QAction* first = menu.addAction(QStringLiteral("Open Quillmoor"));
        menu.addAction(QStringLiteral("Settings…"));
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Quillmoor"), QStringLiteral("Quit Quillmoor?"),
                        QMessageBox::Ok | QMessageBox::Cancel);
        for (QWidget* widget : {static_cast<QWidget*>(&menu), static_cast<QWidget*>(&box)}) {
            EXPECT_EQ(widget->font().family(), T::family());
            EXPECT_EQ(widget->font().pixelSize(), T::pixelSize(T::Font::body));
            EXPECT_EQ(widget->palette().color(QPalette::Highlight), T::accent());
            EXPECT_EQ(widget->palette().color(QPalette::HighlightedText), T::notch());
            EXPECT_EQ(widget->palette().color(QPalette::Link), T::accent());
        }
        const QPalette tips = QToolTip::palette();
        EXPECT_EQ(tips.color(QPalette::ToolTipBase), T::elevated());
        EXPECT_EQ(tips.color(QPalette::ToolTipText), T::text());
        EXPECT_EQ(QToolTip::font().family(), T::family());

        // The hovered menu row is drawn in gold, not blue.
        menu.setActiveAction(first);
        menu.adjustSize();
        const QImage image = menu.grab().toImage();
        int gold = 0;
        int blue = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                gold += pixel == T::accent();
                blue += pixel.blue() > pixel.red() + 40;
            }
        EXPECT_GT(gold, 100);
        EXPECT_EQ(blue, 0);
        if (const QByteArray dir = qgetenv("QUILLMOOR_RENDER_DIR"); !dir.isEmpty()) {
            image.save(QString::fromLocal8Bit(dir) + QStringLiteral("/themed-menu.png"));
            box.adjustSize();
            box.grab().toImage().save(QString::fromLocal8Bit(dir) + QStringLiteral("/themed-message-box.png"));
            QToolTip::showText(QPoint(40, 40), QStringLiteral("Quillmoor · Claude Code, Codex and OpenCode sessions"));
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->inherits("QTipLabel") && top->isVisible())
                    top->grab().toImage().save(QString::fromLocal8Bit(dir) + QStringLiteral("/themed-tooltip.png"));
            QToolTip::hideText();
        }
    }
}
