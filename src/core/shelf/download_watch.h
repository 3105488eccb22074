#pragma once

// Which entries of the Downloads folder are newly finished downloads, from one listing
// to the next: names seen before, unfinished downloads, hidden files and empty files are
// left out, and each finished name is reported once while it stays. A name that was in
// the folder when watching began is never reported.

#include <array>

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

namespace quillmoor {

struct DownloadEntry {
    QString name;
    qint64 size = 0;  // bytes; 0 when unknown
    bool isDirectory = false;

    bool operator==(const DownloadEntry&) const = default;
};

class DownloadWatch {
public:
    // Extensions of downloads still being written.
    static constexpr std::array<const char*, 6> partialExtensions{"download", "crdownload", "part",
                                                                  "partial",  "opdownload", "tmp"};

    // Everything in the first listing counts as seen and is never collected. `complete`
    // false: the listing stopped short, so any name may be an old one and nothing is
    // ever collected.
    explicit DownloadWatch(const QList<DownloadEntry>& existing, bool complete = true);
    DownloadWatch(QSet<QString> existing, bool complete);

    // The newly finished names in listing order. `complete` false: the listing stopped
    // short, so a name missing from it may still be there and is not forgotten.
    QList<QString> finished(const QList<DownloadEntry>& listing, bool complete = true);
    // The same for a look at only some names: `examined` holds the names that changed and
    // the partial downloads beside them that are there; `gone` the names no longer there.
    QList<QString> examine(const QList<DownloadEntry>& examined, const QSet<QString>& gone);
    // Whether `name` was seen before: in the folder at the start, or already reported.
    bool seen(const QString& name) const { return m_baseline.contains(name) || m_known.contains(name); }
    const QSet<QString>& reported() const { return m_known; }
    bool blind() const { return m_blind; }

    bool operator==(const DownloadWatch&) const = default;

private:
    QSet<QString> m_baseline;
    QSet<QString> m_known;
    bool m_blind = false;
};

}  // namespace quillmoor
