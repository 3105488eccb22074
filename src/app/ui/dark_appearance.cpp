#include "app/ui/dark_appearance.h"

#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QToolTip>

#include "app/ui/quillmoor_theme.h"

namespace quillmoor {

void applyDarkAppearance() {
    namespace T = QuillmoorTheme;
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Menus, the tray menu, tooltips and message boxes are Qt's own widgets: they take the
    // theme through the application's font and palette, or they show the system font and
    // Fusion's blue beside Inter and gold.
    QApplication::setFont(T::font(T::Font::body));
    QPalette dark;
    const QColor window = T::elevated();
    const QColor text = T::text();
    dark.setColor(QPalette::Window, window);
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, T::surface());
    dark.setColor(QPalette::AlternateBase, window);
    dark.setColor(QPalette::ToolTipBase, window);
    dark.setColor(QPalette::ToolTipText, text);
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::Button, T::white(0.16));
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::BrightText, text);
    // Gold is light: text on it is the notch black, as on the app's own gold buttons.
    dark.setColor(QPalette::Highlight, T::accent());
    dark.setColor(QPalette::HighlightedText, T::notch());
    dark.setColor(QPalette::Link, T::accent());
    dark.setColor(QPalette::LinkVisited, T::accent());
    dark.setColor(QPalette::PlaceholderText, T::tertiary());
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(QPalette::Disabled, role, T::white(0.43));
    // Fusion etches disabled menu text with the light role, a white copy one pixel off
    // that reads as doubled text on dark menus.
    dark.setColor(QPalette::Disabled, QPalette::Light, Qt::transparent);
    QApplication::setPalette(dark);
    // A desktop theme (KDE's, for one) gives menus, tooltips and message boxes fonts and
    // colours of their own by class; the theme's replace them too.
    const QFont font = T::font(T::Font::body);
    for (const char* kind : {"QMenu", "QMenuBar", "QTipLabel", "QMessageBox", "QMessageBoxLabel", "QComboMenuItem"}) {
        QApplication::setFont(font, kind);
        QApplication::setPalette(dark, kind);
    }
    QToolTip::setPalette(dark);
    QToolTip::setFont(font);
}

}  // namespace quillmoor
