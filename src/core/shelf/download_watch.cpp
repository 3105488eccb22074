/*
 * Finds finished downloads by comparing each listing with the names present at the start and those
 * already reported. The constructors fix the baseline, which nothing later shrinks; finished()
 * takes a listing and examine() a look at some names, and both remember what they return. A watch
 * begun from an incomplete listing stays blind and returns nothing.
 */
#include "core/shelf/download_watch.h"

#include <algorithm>

namespace quillmoor {

namespace {

bool isPartialExtension(QStringView extension) {
    return std::ranges::any_of(DownloadWatch::partialExtensions,
                               [&](const char* partial) { return extension == QLatin1StringView(partial); });
}

}  // namespace

DownloadWatch::DownloadWatch(const QList<DownloadEntry>& existing, bool complete) : m_blind(!complete) {
    for (const DownloadEntry& entry : existing)
        m_baseline.insert(entry.name);
}

DownloadWatch::DownloadWatch(QSet<QString> existing, bool complete)
    : m_baseline(std::move(existing)), m_blind(!complete) {}

QList<QString> DownloadWatch::examine(const QList<DownloadEntry>& examined, const QSet<QString>& gone) {
    if (m_blind)
        return {};
    // The partial look cannot show what is absent, so vanished names are dropped explicitly first;
    // one that is recreated can then be reported again.
    m_known.subtract(gone);
    return finished(examined, false);
}

QList<QString> DownloadWatch::finished(const QList<DownloadEntry>& listing, bool complete) {
    if (m_blind)
        return {};
    QSet<QString> current;
    for (const DownloadEntry& entry : listing)
        current.insert(entry.name);
    // A name that went away and comes back is new again; a listing cut short cannot
    // tell that a name went away.
    if (complete)
        m_known.intersect(current);

    QList<QString> result;
    for (const DownloadEntry& entry : listing) {
        const QString& name = entry.name;
        if (m_known.contains(name) || m_baseline.contains(name))
            continue;
        const qsizetype dot = name.lastIndexOf(u'.');
        if (dot > 0 && isPartialExtension(name.sliced(dot + 1).toLower()))
            continue;
        if (name.startsWith(u'.'))
            continue;
        // While "a.zip.part" is listed, "a.zip" is held back, even if it already has a size.
        const bool beside = std::ranges::any_of(partialExtensions, [&](const char* partial) {
            return current.contains(name + u'.' + QLatin1StringView(partial));
        });
        if (beside)
            continue;
        // An empty file is not remembered, so a later listing can still report it once it has
        // content.
        if (entry.size > 0 || entry.isDirectory) {
            m_known.insert(name);
            result.append(name);
        }
    }
    return result;
}

}  // namespace quillmoor
