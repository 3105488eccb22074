/*
 * Decides which connected screen hosts the panel and keeps the user's choice in the preferences as
 * a UUID. refresh() turns a list of screens into candidates that have both a number and a UUID;
 * effectiveScreen() then maps the requested UUID through those candidates to an index in the list
 * its caller passes. The candidates date from the last refresh(), so a choice is matched only once
 * a refresh has seen that screen. A requested screen that is not connected stays stored and is
 * passed over until it returns.
 */
#include "app/controllers/lifecycle/display_preference.h"

#include <QtCore/QUuid>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

namespace quillmoor {

namespace {

// The namespace of the name-based display identifiers; fixed so a display keeps its
// identifier across runs.
const QUuid kDisplayNamespace(QStringLiteral("6f0c2d1e-8a43-4f57-9b3e-2c5d7a1e4b90"));

}  // namespace

DisplayPreference::DisplayPreference(Preferences& defaults, QObject* parent) : QObject(parent), m_defaults(defaults) {
    // Writes a loaded value straight back, or removes the key when nothing was stored. onChange is
    // still empty at this point, so no callback runs.
    setRequested(m_defaults.string(QString::fromLatin1(storedKey)));
}

quint32 DisplayPreference::numberForName(const QString& name) {
    quint32 hash = 2166136261u;
    for (const char byte : name.toUtf8()) {
        // Without the cast, a byte above 0x7F could sign-extend and flip the upper 24 bits as
        // well.
        hash ^= quint8(byte);
        hash *= 16777619u;
    }
    return hash;
}

std::optional<QString> DisplayPreference::uuidFor(const DisplayScreen& screen) {
    if (screen.manufacturer.isEmpty() || screen.model.isEmpty())
        return std::nullopt;
    // Two monitors of one model without serials differ only by connector, so such a monitor gets
    // another UUID when it moves to a different port.
    const QString serial = screen.serialNumber.isEmpty() ? screen.connector : screen.serialNumber;
    const QString name = screen.manufacturer + u'\n' + screen.model + u'\n' + serial;
    return QUuid::createUuidV5(kDisplayNamespace, name).toString(QUuid::WithoutBraces).toUpper();
}

DisplayScreen DisplayPreference::describe(const QScreen& screen) {
    return {.number = numberForName(screen.name()),
            .name = screen.model().isEmpty() ? screen.name() : screen.model(),
            .connector = screen.name(),
            .manufacturer = screen.manufacturer(),
            .model = screen.model(),
            .serialNumber = screen.serialNumber(),
            .topInset = 0};
}

QList<DisplayScreen> DisplayPreference::platformScreens() {
    QList<DisplayScreen> result;
    for (const QScreen* screen : QGuiApplication::screens())
        result.append(describe(*screen));
    return result;
}

void DisplayPreference::setRequested(std::optional<QString> uuid) {
    m_requested = std::move(uuid);
    if (m_requested)
        m_defaults.setValue(storedKey, *m_requested);
    else
        m_defaults.remove(QString::fromLatin1(storedKey));
    Q_EMIT changed();
    if (onChange)
        onChange();
}

void DisplayPreference::refresh(const QList<DisplayScreen>& screens, const UuidLookup& uuidForDisplay) {
    m_unavailableNames.clear();
    QList<DisplayCandidate> candidates;
    for (qsizetype index = 0; index < screens.size(); ++index) {
        const DisplayScreen& screen = screens[index];
        const std::optional<QString> uuid =
            screen.number && uuidForDisplay ? uuidForDisplay(screen) : std::optional<QString>();
        if (!uuid) {
            m_unavailableNames.append(screen.name);
            continue;
        }
        // The main flag follows the position in the full list: if the first screen was skipped
        // above, no candidate is main.
        candidates.append({.uuid = *uuid,
                           .numericID = *screen.number,
                           .name = screen.name,
                           .notched = screen.topInset > 0,
                           .main = index == 0});
    }
    m_screens = std::move(candidates);
    Q_EMIT changed();
}

std::optional<qsizetype> DisplayPreference::effectiveScreen(const QList<DisplayScreen>& screens,
                                                            std::optional<quint32> previous) const {
    const auto indexOf = [&](quint32 number) -> std::optional<qsizetype> {
        for (qsizetype index = 0; index < screens.size(); ++index)
            if (screens[index].number == number)
                return index;
        return std::nullopt;
    };
    // A candidate whose number is not in the passed list does not end the search; when none fits,
    // the automatic choice below applies.
    if (m_requested) {
        for (const DisplayCandidate& candidate : m_screens)
            if (candidate.uuid == *m_requested)
                if (const auto index = indexOf(candidate.numericID))
                    return index;
    }
    std::optional<qsizetype> firstNotched;
    for (qsizetype index = 0; index < screens.size(); ++index) {
        if (screens[index].topInset <= 0)
            continue;
        // Keeps the panel from jumping between notched screens: with 7 and 9 both notched and 9 as
        // previous, 9 wins although 7 comes first. The check of previous itself is needed because
        // two empty optionals compare equal.
        if (previous && screens[index].number == previous)
            return index;
        if (!firstNotched)
            firstNotched = index;
    }
    if (firstNotched)
        return firstNotched;
    // The first screen of the list is the platform's first screen, the main one.
    if (!screens.isEmpty())
        return 0;
    return std::nullopt;
}

QString DisplayPreference::label(const DisplayCandidate& candidate) const {
    // The count includes the candidate itself when it is in m_screens, so two is the first count
    // that means a clash.
    qsizetype sameName = 0;
    for (const DisplayCandidate& screen : m_screens)
        if (screen.name == candidate.name)
            ++sameName;
    if (sameName < 2)
        return candidate.name;
    return candidate.name + u" (" + candidate.uuid.left(8) + u')';
}

}  // namespace quillmoor

#include "moc_display_preference.cpp"
