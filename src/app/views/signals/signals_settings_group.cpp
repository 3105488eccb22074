/*
 * Builds the Mixpanel card of the settings: a heading, a short note and a button that runs the
 * caller's function.
 */
#include "app/views/signals/signals_settings_group.h"

#include <utility>

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_settings_group.h"
#include "app/ui/settings_card_parts.h"
#include "app/ui/settings_notes.h"

namespace quillmoor::SignalsSettingsGroup {

using SettingsNotes::note;
using SettingsNotes::text;
using SettingsCards::addLeading;
using SettingsCards::card;

// The function is moved into the click handler and lives as long as the button, so whatever it
// captures must last that long too. It must not be empty: it is called without a check, and
// calling an empty std::function throws.
QWidget* productAnalytics(std::function<void()> setUpConnections) {
    QWidget* body = SettingsNotes::column(10);
    body->layout()->addWidget(
        SettingsNotes::headingLabel(QStringLiteral("antenna.radiowaves.left.and.right"), QStringLiteral("Mixpanel"), body));
    body->layout()->addWidget(note(text("Show rolling 24-hour users for the Mixpanel projects you choose."), body));
    auto* setUp = QuillmoorButton::action(text("Set up connections…"), true, false, body);
    setUp->setObjectName(QString::fromLatin1(kSetUpConnections));
    addLeading(body, setUp);
    QObject::connect(setUp, &QAbstractButton::clicked, setUp, std::move(setUpConnections));
    return card("Product analytics", body, "settings.analytics");
}

}  // namespace quillmoor::SignalsSettingsGroup
