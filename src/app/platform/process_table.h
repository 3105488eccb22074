#pragma once

// This user's view of the kernel's process table, read from /proc. The root folder is
// a parameter so that tests can hand a fixture tree of <pid>/<file> entries.

#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

namespace quillmoor {

class ProcessTable {
public:
    // The largest file read whole (cmdline, environ).
    static constexpr qsizetype fileLimit = 1048576;

    explicit ProcessTable(QString root = QStringLiteral("/proc"));

    // The numeric entries of the root, in ascending order.
    QList<qint32> pids() const;
    // A file of one process, or none when it cannot be read or is longer than `limit`.
    std::optional<QByteArray> read(qint32 pid, const QString& name, qsizetype limit = fileLimit) const;
    // The target of a link of one process ("exe", "cwd"), as raw bytes; none when unreadable.
    std::optional<QByteArray> link(qint32 pid, const QString& name) const;
    // The real user id from the process's status file.
    std::optional<quint32> uid(qint32 pid) const;
    // The parent from the process's stat line: the fourth field, counted after the last ")".
    std::optional<qint32> parent(qint32 pid) const;
    // The state letter of the stat line ('R', 'S', 'Z' for exited but not yet collected).
    std::optional<char> state(qint32 pid) const;
    // The controlling terminal number (tty_nr, the seventh field of stat); 0 for none.
    std::optional<quint32> terminal(qint32 pid) const;

    // A terminal number as its device name: majors 136 to 143 are "pts/N"; others none.
    static std::optional<QString> terminalName(quint32 device);

    const QString& root() const { return m_root; }

private:
    QString path(qint32 pid, const QString& name) const;
    // The fields of the stat line that follow the command name.
    std::optional<QList<QByteArray>> statFields(qint32 pid) const;

    QString m_root;
};

}  // namespace quillmoor
