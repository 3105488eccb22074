/*
 * Builds the settings card that edits the focus timer's configuration, with one number box per row
 * of a table and two switches. A user's edit copies the timer's current configuration, replaces
 * one field and hands the whole back through setConfiguration. In the other direction, small
 * functions collected in `follows` read the configuration into the controls, once while the card
 * is built and again at each `changed` signal of the timer. The timer stays the only holder of the
 * values, and reading them must not set off the write handlers.
 */
#include "app/views/focus/focus_settings_group.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSignalBlocker>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/focus/focus_timer_controller.h"
#include "app/controllers/modules/module_center.h"
#include "app/ui/committed_field.h"
#include "app/ui/settings_card_parts.h"
#include "app/ui/quillmoor_settings_group.h"
#include "app/ui/quillmoor_switch.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/settings_notes.h"

namespace quillmoor::FeatureSettingsGroups {

using SettingsNotes::text;
using SettingsCards::addSwitch;
using SettingsCards::card;
using SettingsCards::setQuietly;

namespace {

// The label of a minutes stepper: "Focus: 25 min".
QString minutesLabel(const QString& title, qint64 minutes) {
    //: Focus stepper label; %1 is its title, %2 the duration.
    return text("%1: %2").arg(title, text("%1 min").arg(minutes));
}

}  // namespace

QWidget* focus(ModuleCenter& modules) {
    QWidget* body = SettingsNotes::column(10);
    // The member pointer names the configuration field a row edits, so one loop can read and write
    // all four fields.
    struct Stepper {
        const char* title;
        qint64 FocusConfiguration::* field;
        int minimum;
        int maximum;
        bool minutes;
        const char* name;
    };
    // Static because the handlers below keep pointers to these entries and run long after this
    // function has returned.
    static const Stepper steppers[] = {
        {"Focus", &FocusConfiguration::focusMinutes, 1, 180, true, "settings.focus.focus"},
        {"Short break", &FocusConfiguration::shortBreakMinutes, 1, 60, true, "settings.focus.shortBreak"},
        {"Long break", &FocusConfiguration::longBreakMinutes, 1, 90, true, "settings.focus.longBreak"},
        {"Long break after %n sessions", &FocusConfiguration::sessionsPerLongBreak, 2, 8, false,
         "settings.focus.sessions"},
    };
    FocusTimerController& timer = modules.focus();
    QList<std::function<void()>> follows;
    for (const Stepper& stepper : steppers) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        // The caption starts empty; its text comes from the row's function in `follows`, since it
        // changes with the value.
        QLabel* caption = SettingsNotes::label({}, QuillmoorTheme::Font::body, QuillmoorTheme::text(), body);
        caption->setObjectName(QString::fromLatin1(stepper.name) + QStringLiteral(".label"));
        row->addWidget(caption, 1);
        auto* spin = new QSpinBox(body);
        spin->setObjectName(QString::fromLatin1(stepper.name));
        spin->setRange(stepper.minimum, stepper.maximum);
        spin->setSingleStep(1);
        spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        row->addWidget(spin);
        static_cast<QVBoxLayout*>(body->layout())->addLayout(row);
        const Stepper* entry = &stepper;
        // A length typed on its way to another ("25" passes through 2) would move the end
        // of a running session into the past and finish it: only Return and the arrows apply.
        CommittedField::guard(spin, [&timer, entry] { return static_cast<int>(timer.configuration().*(entry->field)); });
        follows.append([&timer, entry, caption, spin] {
            const qint64 value = timer.configuration().*(entry->field);
            // Without the blocker, setValue would emit valueChanged and write back what was just
            // read. That matters most for a stored value outside the range: a focus length of 200
            // shows as 180 in the box, while the caption still says 200 and the configuration
            // keeps it.
            const QSignalBlocker quiet(spin);
            spin->setValue(static_cast<int>(value));
            // Only the sessions row needs a plural form, so its title goes through translate with
            // the count, which replaces %n: 4 gives "Long break after 4 sessions". The others read
            // like "Short break: 5 min".
            caption->setText(entry->minutes
                                 ? minutesLabel(text(entry->title), value)
                                 : QCoreApplication::translate("Quillmoor", entry->title, nullptr, static_cast<int>(value)));
            spin->setAccessibleName(caption->text());
        });
        QObject::connect(spin, &QSpinBox::valueChanged, spin, [&timer, entry](int value) {
            // The timer's configuration at this moment, with the one field replaced.
            FocusConfiguration configuration = timer.configuration();
            configuration.*(entry->field) = value;
            timer.setConfiguration(configuration);
        });
    }
    QuillmoorSwitch* breaks = addSwitch(body, text("Start breaks automatically"), QStringLiteral("settings.focus.autoBreaks"),
                                       timer.configuration().autoStartBreaks);
    QuillmoorSwitch* next =
        addSwitch(body, text("Start the next focus session automatically"), QStringLiteral("settings.focus.autoFocus"),
                  timer.configuration().autoStartFocus);
    follows.append([&timer, breaks, next] {
        setQuietly(breaks, timer.configuration().autoStartBreaks);
        setQuietly(next, timer.configuration().autoStartFocus);
    });
    // `clicked` comes from the user's action and not from a programmatic setChecked, so following
    // the timer does not lead back here.
    QObject::connect(breaks, &QAbstractButton::clicked, breaks, [&timer](bool on) {
        FocusConfiguration configuration = timer.configuration();
        configuration.autoStartBreaks = on;
        timer.setConfiguration(configuration);
    });
    QObject::connect(next, &QAbstractButton::clicked, next, [&timer](bool on) {
        FocusConfiguration configuration = timer.configuration();
        configuration.autoStartFocus = on;
        timer.setConfiguration(configuration);
    });
    // Holds its own copy of the list, because the local one is gone once the card is returned.
    const auto followAll = [follows] {
        for (const auto& follow : follows)
            follow();
    };
    // Needed before the card is shown: until this first run the captions are empty and each box
    // stands at its minimum.
    followAll();
    // With `body` as the context object the connection ends when the card is destroyed, so no
    // later change reaches deleted controls.
    QObject::connect(&timer, &FocusTimerController::changed, body, followAll);
    return card("Focus", body, "settings.focus");
}

}  // namespace quillmoor::FeatureSettingsGroups
