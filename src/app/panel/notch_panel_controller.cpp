#include "app/panel/notch_panel_controller.h"

#include <QtWidgets/QWidget>

namespace quillmoor {

NotchPanelController::NotchPanelController(QObject* parent) : QObject(parent), m_panel(std::make_unique<QWidget>()) {
    // A frameless floating tool window: no taskbar entry, never takes focus by itself.
    m_panel->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                            Qt::WindowDoesNotAcceptFocus);
    m_panel->setAttribute(Qt::WA_ShowWithoutActivating);
    m_panel->setObjectName(QStringLiteral("notchPanel"));
}

NotchPanelController::~NotchPanelController() = default;

void NotchPanelController::start() {
    m_running = true;
}

void NotchPanelController::stop() {
    m_running = false;
    m_panel->hide();
}

void NotchPanelController::finishCollapse() {
    m_panel->clearFocus();
}

void NotchPanelController::pollPointer() {}

void NotchPanelController::presentOpenedPanel(bool wasCollapsed) {
    Q_UNUSED(wasCollapsed)
    pollPointer();
}

bool NotchPanelController::stepWaitingThreads(bool next) {
    Q_UNUSED(next)
    return false;
}

}  // namespace quillmoor
