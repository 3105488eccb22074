#pragma once

// Which connected screen hosts the notch panel: the user's choice, kept under
// "preferredDisplayUUID", the connected screens as candidates, and the screen that
// hosts the panel now.

#include <functional>
#include <optional>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "core/foundation/preferences.h"
#include "core/lifecycle/preferred_display.h"

class QScreen;

namespace quillmoor {

// What the preference needs to know of one platform screen.
struct DisplayScreen {
    std::optional<quint32> number;  // none when the platform gives no identifier
    QString name;                   // what the user sees: the model, else the connector
    QString connector;              // the connector name, such as "DP-1"
    QString manufacturer;
    QString model;
    QString serialNumber;
    double topInset = 0;  // the camera housing's height; 0 on screens without one
    bool operator==(const DisplayScreen&) const = default;
};

class DisplayPreference : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DisplayPreference)

public:
    static constexpr char storedKey[] = "preferredDisplayUUID";

    using UuidLookup = std::function<std::optional<QString>(const DisplayScreen&)>;

    explicit DisplayPreference(Preferences& defaults, QObject* parent = nullptr);

    // A stable 32-bit identifier of a connector name (FNV-1a), the same in every run.
    static quint32 numberForName(const QString& name);
    // A name-based UUID of manufacturer, model and serial number (the connector name for
    // an empty serial); none without manufacturer and model.
    static std::optional<QString> uuidFor(const DisplayScreen& screen);
    static DisplayScreen describe(const QScreen& screen);
    // The platform's screens in its order, the first being the main one.
    static QList<DisplayScreen> platformScreens();

    const std::optional<QString>& requested() const { return m_requested; }
    // Stored (none removes the key), then `onChange`.
    void setRequested(std::optional<QString> uuid);
    const QStringList& unavailableNames() const { return m_unavailableNames; }
    const QList<DisplayCandidate>& screens() const { return m_screens; }

    void refresh(const QList<DisplayScreen>& screens, const UuidLookup& uuidForDisplay = &DisplayPreference::uuidFor);
    // The index in `screens` of the screen that hosts the panel, or none.
    std::optional<qsizetype> effectiveScreen(const QList<DisplayScreen>& screens,
                                             std::optional<quint32> previous) const;
    // The candidate's name, with the first 8 characters of its UUID when another known
    // screen has the same name.
    QString label(const DisplayCandidate& candidate) const;

    std::function<void()> onChange;

Q_SIGNALS:
    void changed();

private:
    Preferences& m_defaults;
    std::optional<QString> m_requested;
    QStringList m_unavailableNames;
    QList<DisplayCandidate> m_screens;
};

}  // namespace quillmoor
