#pragma once

// The notch panel's controller. This first form holds the panel window hidden and keeps
// the lifecycle the shell drives (start, stop, collapse, open); hover, pointer polling,
// the root view and the waiting-session navigator arrive with the panel itself.

#include <memory>

#include <QtCore/QObject>

class QWidget;

namespace quillmoor {

class NotchPanelController : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotchPanelController)

public:
    explicit NotchPanelController(QObject* parent = nullptr);
    ~NotchPanelController() override;

    void start();
    void stop();
    bool running() const { return m_running; }

    void finishCollapse();
    void pollPointer();
    void presentOpenedPanel(bool wasCollapsed);

    // Steps to the next (or previous) waiting session; false while the panel has no
    // waiting-session navigator.
    bool stepWaitingThreads(bool next);

    QWidget* panel() const { return m_panel.get(); }

private:
    std::unique_ptr<QWidget> m_panel;
    bool m_running = false;
};

}  // namespace quillmoor
