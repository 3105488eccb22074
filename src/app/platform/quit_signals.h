#pragma once

// Turns SIGTERM, SIGINT and SIGHUP (log out, shutdown, Ctrl-C, a closed terminal, a session
// scope stopped) into a call on the GUI thread, so they take the same quit path as the
// menu's Quit. A hang-up ignored at start (nohup) stays ignored. The handler only writes one byte to a
// socket pair; a socket notifier reads it in the event loop.

#include <functional>

#include <QtCore/QObject>

class QSocketNotifier;

namespace quillmoor {

class QuitSignals : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuitSignals)

public:
    // Installs the handlers; `quit` runs on the GUI thread for each signal received.
    explicit QuitSignals(std::function<void()> quit, QObject* parent = nullptr);
    // Restores the default dispositions.
    ~QuitSignals() override;

    bool installed() const { return m_notifier != nullptr; }

private:
    void drain();

    std::function<void()> m_quit;
    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace quillmoor
