/*
 * Reads facts about processes from the text files and links under a root folder laid out like
 * /proc. read() and link() fetch raw bytes, statFields() cuts up the stat line, and the other
 * queries on a process pick one value from these. Nothing is cached, so two calls may find a
 * process changed or gone; a failed query on one process comes back as an empty optional.
 */
#include "app/platform/process_table.h"

#include <algorithm>

#include <unistd.h>

#include <QtCore/QDir>
#include <QtCore/QFile>

#include "core/approvals/agent_origin.h"

namespace quillmoor {

ProcessTable::ProcessTable(QString root) : m_root(std::move(root)) {}

QString ProcessTable::path(qint32 pid, const QString& name) const {
    return m_root + QLatin1Char('/') + QString::number(pid) + QLatin1Char('/') + name;
}

QList<qint32> ProcessTable::pids() const {
    QList<qint32> result;
    const QStringList entries = QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const int pid = entry.toInt(&ok);
        // The round trip accepts plain decimal names only: "007" parses as 7 but does not match
        // its own text.
        if (ok && pid > 0 && QString::number(pid) == entry)
            result.append(pid);
    }
    // The folder lists names as text, where "10" comes before "9".
    std::sort(result.begin(), result.end());
    return result;
}

std::optional<QByteArray> ProcessTable::read(qint32 pid, const QString& name, qsizetype limit) const {
    if (pid <= 0)
        return std::nullopt;
    QFile file(path(pid, name));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // /proc files report no size; read until the end, one byte past the limit at most.
    QByteArray bytes = file.read(limit + 1);
    // The extra byte tells a file of exactly `limit` bytes, which is accepted, from a longer one,
    // which is refused rather than cut.
    if (bytes.size() > limit || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

std::optional<QByteArray> ProcessTable::link(qint32 pid, const QString& name) const {
    if (pid <= 0)
        return std::nullopt;
    const QByteArray linkPath = QFile::encodeName(path(pid, name));
    QByteArray buffer(4096, '\0');
    const ssize_t length = ::readlink(linkPath.constData(), buffer.data(), size_t(buffer.size()));
    // readlink() neither ends the text with a zero nor reports cutting. A full buffer may hold a
    // cut target, so 4095 bytes is the longest accepted.
    if (length <= 0 || length >= buffer.size())
        return std::nullopt;
    buffer.truncate(length);
    return buffer;
}

std::optional<quint32> ProcessTable::uid(qint32 pid) const {
    const auto status = read(pid, QStringLiteral("status"), 65536);
    return status ? OriginChain::uidFromStatus(*status) : std::nullopt;
}

std::optional<QList<QByteArray>> ProcessTable::statFields(qint32 pid) const {
    const auto stat = read(pid, QStringLiteral("stat"), 65536);
    if (!stat)
        return std::nullopt;
    // The command name may hold spaces and parentheses; it ends at the last ")".
    const qsizetype close = stat->lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    // "42 (a) b) S 1 42 42 34816" gives S, 1, 42, 42, 34816: the state is at index 0, the parent
    // at 1 and the terminal at 4.
    return stat->mid(close + 1).simplified().split(' ');
}

std::optional<qint32> ProcessTable::parent(qint32 pid) const {
    const auto fields = statFields(pid);
    if (!fields || fields->size() < 2)
        return std::nullopt;
    bool ok = false;
    const int parent = fields->at(1).toInt(&ok);
    return ok ? std::optional<qint32>(parent) : std::nullopt;
}

std::optional<char> ProcessTable::state(qint32 pid) const {
    const auto fields = statFields(pid);
    if (!fields || fields->isEmpty() || fields->first().size() != 1)
        return std::nullopt;
    return fields->first().front();
}

std::optional<quint32> ProcessTable::terminal(qint32 pid) const {
    const auto fields = statFields(pid);
    if (!fields || fields->size() < 5)
        return std::nullopt;
    bool ok = false;
    const qint64 device = fields->at(4).toLongLong(&ok);
    return ok && device >= 0 && device <= 0xffffffffLL ? std::optional<quint32>(quint32(device)) : std::nullopt;
}

std::optional<QString> ProcessTable::terminalName(quint32 device) {
    // The kernel's encoding of dev_t in tty_nr: major in bits 8-19, minor in 0-7 and 20-31.
    const quint32 major = (device >> 8) & 0xfff;
    const quint32 minor = (device & 0xff) | ((device >> 12) & 0xfff00);
    if (major < 136 || major > 143)
        return std::nullopt;
    // Each major counts for 256 numbers: device 34819 (0x8803) is major 136, minor 3, so pts/3;
    // 35077 (0x8905) is major 137, minor 5, so pts/261.
    return QStringLiteral("pts/") + QString::number((major - 136) * 256 + minor);
}

}  // namespace quillmoor
