#include "app/shell/settings_window.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QVBoxLayout>

namespace quillmoor {

SettingsWindow::SettingsWindow(QWidget* parent) : QWidget(parent) {
    // A tool window: the app keeps out of the taskbar.
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    setObjectName(QStringLiteral("settingsWindow"));
    //: Title of the settings window.
    setWindowTitle(QCoreApplication::translate("Quillmoor", "Quillmoor Settings"));
    setMinimumSize(kWidth, kHeight);
    resize(kWidth, kHeight);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
}

void SettingsWindow::setMenuBar(QMenuBar* bar) {
    m_menuBar = bar;
    m_layout->setMenuBar(bar);
}

void SettingsWindow::takeMenuBar() {
    if (!m_menuBar)
        return;
    m_layout->setMenuBar(nullptr);
    m_menuBar->hide();
    m_menuBar->setParent(nullptr);
    m_menuBar = nullptr;
}

void SettingsWindow::closeEvent(QCloseEvent* event) {
    Q_EMIT closing(this);
    QWidget::closeEvent(event);
}

}  // namespace quillmoor
