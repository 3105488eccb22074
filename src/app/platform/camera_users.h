#pragma once

// Whether any process has a camera open: the links in /proc/<pid>/fd that lead to a
// /dev/video* node, this app's own included. The nodes are watched with inotify (opened,
// closed, added, removed) and every event leads to one new scan off the main thread;
// nothing is polled.

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

class QSocketNotifier;

namespace quillmoor {

class CameraUsers : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CameraUsers)

public:
    // `processes` stands for /proc, `devices` for /dev (tests give folders of their own).
    explicit CameraUsers(QString processes = QStringLiteral("/proc"), QString devices = QStringLiteral("/dev"),
                         QObject* parent = nullptr);
    ~CameraUsers() override;

    // Watches the nodes and scans once; does nothing when already watching.
    void start();
    // False until the first scan has come back.
    bool inUse() const { return m_inUse; }
    bool scanned() const { return m_scanned; }

    // The video nodes under `devices` (video0, video1, …), as full paths.
    static QStringList nodes(const QString& devices);
    // Whether some process's open file under `processes` is one of those nodes.
    static bool anyOpen(const QString& processes, const QString& devices);

Q_SIGNALS:
    // After every scan, also when the answer stayed the same.
    void scannedNow();
    void changed();

private:
    void watchNodes();
    void drain();
    void scan();

    QString m_processes;
    QString m_devices;
    int m_inotify = -1;
    QSocketNotifier* m_notifier = nullptr;
    QStringList m_watchedNodes;
    QList<int> m_watches;
    bool m_started = false;
    bool m_scanning = false;
    bool m_scanAgain = false;
    bool m_scanned = false;
    bool m_inUse = false;
};

}  // namespace quillmoor
