#include "app/settings_pages/feature_settings_groups.h"

#include "app/views/flights/flights_settings_group.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/clipboard/clipboard_monitor.h"
#include "app/controllers/focus/focus_timer_controller.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/notes/notes_controller.h"
#include "app/controllers/today/weekly_summary_controller.h"
#include "app/controllers/flights/flights_controller.h"
#include "app/views/today/day_plan_settings_group.h"
#include "app/ui/quillmoor_settings_group.h"
#include "app/ui/settings_notes.h"
#include "app/settings_pages/settings_pages.h"
#include "app/views/shelf/shelf_settings_group.h"
#include "app/views/year_view/year_view_settings_group.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/quillmoor_switch.h"
#include "app/ui/quillmoor_symbols.h"
#include "core/productivity/clipboard_history.h"

namespace quillmoor::FeatureSettingsGroups {

using SettingsNotes::note;
using SettingsNotes::text;

namespace {

QuillmoorSettingsGroup* featureCard(const char* title, QWidget* body, const char* objectName) {
    auto* group = new QuillmoorSettingsGroup(text(title), body);
    group->setObjectName(QString::fromLatin1(objectName));
    return group;
}

void setQuietly(QAbstractButton* toggle, bool on) {
    toggle->setChecked(on);
}

QuillmoorSwitch* addSwitch(QWidget* body, const QString& title, const QString& objectName, bool on) {
    // Made with its value, so the knob starts where it belongs.
    auto* toggle = new QuillmoorSwitch(title, on, body);
    toggle->setObjectName(objectName);
    static_cast<QVBoxLayout*>(body->layout())->addWidget(toggle, 0, Qt::AlignLeft);
    return toggle;
}

QComboBox* addPicker(QWidget* body, const QString& title, const QString& objectName) {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(SettingsNotes::label(title, QuillmoorTheme::Font::body, QuillmoorTheme::text(), body), 1);
    auto* picker = new QComboBox(body);
    picker->setObjectName(objectName);
    picker->setAccessibleName(title);
    picker->setFont(QuillmoorTheme::font(QuillmoorTheme::Font::control));
    row->addWidget(picker);
    static_cast<QVBoxLayout*>(body->layout())->addLayout(row);
    return picker;
}

// One switch row of a module: its symbol, title and summary.
class ModuleSwitchRow : public QWidget {
public:
    ModuleSwitchRow(ModuleCenter& modules, QuillmoorModuleID module, QWidget* parent)
        : QWidget(parent), m_modules(modules), m_module(module) {
        setObjectName(QStringLiteral("settings.module.") + toRaw(module));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 4, 0, 4);
        layout->setSpacing(10);
        auto* glyph = new QLabel(this);
        glyph->setFixedWidth(20);
        glyph->setPixmap(QPixmap::fromImage(
            QuillmoorSymbols::image(symbol(module), 16, QuillmoorTheme::secondary(), devicePixelRatioF())));
        layout->addWidget(glyph, 0, Qt::AlignTop);
        QWidget* words = SettingsNotes::column(2, this);
        words->layout()->addWidget(
            SettingsNotes::label(title(module), QuillmoorTheme::Font::body, QuillmoorTheme::text(), words));
        words->layout()->addWidget(note(summary(module), words));
        layout->addWidget(words, 1);
        m_switch = new QuillmoorSwitch(QString(), modules.settings().isEnabled(module), this);
        m_switch->setAccessibleName(title(module) + QStringLiteral(", ") + summary(module));
        layout->addWidget(m_switch, 0, Qt::AlignTop);
        QObject::connect(m_switch, &QAbstractButton::clicked, this,
                         [this](bool on) { m_modules.setEnabled(m_module, on); });
        follow();
    }

    QuillmoorSwitch* toggle() const { return m_switch; }

    void follow() {
        const bool on = m_modules.settings().isEnabled(m_module);
        setQuietly(m_switch, on);
        // Flights can be turned on only once its setup is done; while on it can always
        // be turned off.
        if (m_module == QuillmoorModuleID::flights)
            m_switch->setEnabled(on || m_modules.flights().canEnable());
    }

private:
    ModuleCenter& m_modules;
    QuillmoorModuleID m_module;
    QuillmoorSwitch* m_switch = nullptr;
};

// The label of a minutes stepper: "Focus: 25 min".
QString minutesLabel(const QString& title, qint64 minutes) {
    //: Focus stepper label; %1 is its title, %2 the duration.
    return text("%1: %2").arg(title, text("%1 min").arg(minutes));
}

}  // namespace

QWidget* whileModuleOn(ModuleCenter& modules, QuillmoorModuleID module, std::function<QWidget*()> build) {
    auto* slot = new QWidget;
    auto* layout = new QVBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    const auto sync = [&modules, module, slot, layout, build] {
        const bool on = modules.settings().isEnabled(module);
        QLayoutItem* existing = layout->count() > 0 ? layout->itemAt(0) : nullptr;
        if (on && !existing) {
            layout->addWidget(build());
        } else if (!on && existing) {
            QWidget* group = existing->widget();
            layout->removeWidget(group);
            group->hide();
            group->deleteLater();
        }
        // An empty slot takes no room and no spacing.
        slot->setVisible(on);
    };
    sync();
    QObject::connect(&modules, &ModuleCenter::settingsChanged, slot, sync);
    return slot;
}

QWidget* moduleSwitches(ModuleCenter& modules) {
    QWidget* body = SettingsNotes::column(0);
    QList<ModuleSwitchRow*> rows;
    for (QuillmoorModuleID module : kAllQuillmoorModules) {
        if (module == QuillmoorModuleID::inbox)
            continue;
        auto* row = new ModuleSwitchRow(modules, module, body);
        body->layout()->addWidget(row);
        rows.append(row);
    }
    const auto follow = [rows] {
        for (ModuleSwitchRow* row : rows)
            row->follow();
    };
    QObject::connect(&modules, &ModuleCenter::settingsChanged, body, follow);
    return featureCard("In your notch", body, "settings.inYourNotch");
}

QWidget* readings(ModuleCenter& modules) {
    QWidget* body = SettingsNotes::column(10);
    const auto update = [&modules](const std::function<void(QuillmoorModuleSettings&)>& change) {
        QuillmoorModuleSettings settings = modules.settings();
        change(settings);
        modules.setSettings(std::move(settings));
    };
    body->layout()->addWidget(note(text("Every section you turn on is in the panel's strip. Ctrl+Shift+[ and "
                                        "Ctrl+Shift+] move between them."),
                                   body));
    QuillmoorSwitch* volume = addSwitch(body, text("Show volume key readings"), QStringLiteral("settings.readings.volume"),
                                       modules.settings().showVolumeReading);
    QComboBox* length = addPicker(body, text("Notice length"), QStringLiteral("settings.readings.noticeLength"));
    length->addItem(text("Default"), static_cast<int>(NoticeLengthScale::default_));
    length->addItem(text("Longer"), static_cast<int>(NoticeLengthScale::longer));
    length->addItem(text("Longest"), static_cast<int>(NoticeLengthScale::longest));
    body->layout()->addWidget(note(text("Notices also wait while the pointer or a screen reader is on them. Needs you stays "
                                        "until you handle it."),
                                   body));
    QComboBox* alerts = addPicker(body, text("New agent sessions"), QStringLiteral("settings.readings.newSessions"));
    alerts->addItem(text("Interrupt"), static_cast<int>(SessionAlertMode::interrupt));
    alerts->addItem(text("Watch"), static_cast<int>(SessionAlertMode::watch));
    QuillmoorSwitch* quiet = addSwitch(body, text("Quiet agents during Focus"), QStringLiteral("settings.readings.quiet"),
                                      modules.settings().quietAgentsDuringFocus);
    body->layout()->addWidget(note(text("Watched sessions wait in Earlier. During Focus, finished sessions wait for one "
                                        "summary. Sessions that need you always reach you."),
                                   body));
    QuillmoorSwitch* weekly = addSwitch(body, text("Weekly summary line"), QStringLiteral("settings.readings.weekly"),
                                       modules.weekly().enabled());
    body->layout()->addWidget(note(text("Once a week, the first time you open the panel, one line sums up last week. "
                                        "Counted on this Mac only."),
                                   body));
    QuillmoorSwitch* battery =
        addSwitch(body, text("Show charging and low battery readings"), QStringLiteral("settings.readings.battery"),
                  modules.settings().showBatteryReading);
    QuillmoorSwitch* slot = addSwitch(body, text("Show compact music controls"), QStringLiteral("settings.readings.musicSlot"),
                                     modules.settings().showMusicSlot);
    QuillmoorSwitch* activity =
        addSwitch(body, text("Show what’s playing in the crown"), QStringLiteral("settings.readings.musicActivity"),
                  modules.settings().showMusicActivity);
    // Shown exactly as written.
    body->layout()->addWidget(note(QStringLiteral("Compact controls and the crown’s music reading appear only after "
                                                  "music controls are enabled. Compact controls stay out of Music "
                                                  "detail and the active Prompter."),
                                   body));

    const auto follow = [&modules, volume, length, alerts, quiet, weekly, battery, slot, activity] {
        const QuillmoorModuleSettings& s = modules.settings();
        setQuietly(volume, s.showVolumeReading);
        setQuietly(quiet, s.quietAgentsDuringFocus);
        setQuietly(battery, s.showBatteryReading);
        setQuietly(slot, s.showMusicSlot);
        setQuietly(activity, s.showMusicActivity);
        setQuietly(weekly, modules.weekly().enabled());
        const QSignalBlocker quietLength(length);
        length->setCurrentIndex(length->findData(static_cast<int>(s.noticeLength)));
        const QSignalBlocker quietAlerts(alerts);
        alerts->setCurrentIndex(alerts->findData(static_cast<int>(s.newSessionAlerts())));
    };
    follow();
    QObject::connect(&modules, &ModuleCenter::settingsChanged, body, follow);
    QObject::connect(&modules.weekly(), &WeeklySummaryController::changed, body, follow);
    const auto bind = [&update](QuillmoorSwitch* toggle, bool QuillmoorModuleSettings::* field) {
        QObject::connect(toggle, &QAbstractButton::clicked, toggle,
                         [update, field](bool on) { update([&](QuillmoorModuleSettings& s) { s.*field = on; }); });
    };
    bind(volume, &QuillmoorModuleSettings::showVolumeReading);
    bind(quiet, &QuillmoorModuleSettings::quietAgentsDuringFocus);
    bind(battery, &QuillmoorModuleSettings::showBatteryReading);
    bind(slot, &QuillmoorModuleSettings::showMusicSlot);
    bind(activity, &QuillmoorModuleSettings::showMusicActivity);
    QObject::connect(weekly, &QAbstractButton::clicked, weekly, [&modules](bool on) { modules.weekly().setEnabled(on); });
    QObject::connect(length, &QComboBox::currentIndexChanged, length, [update, length](int index) {
        if (index >= 0)
            update([&](QuillmoorModuleSettings& s) {
                s.noticeLength = static_cast<NoticeLengthScale>(length->itemData(index).toInt());
            });
    });
    QObject::connect(alerts, &QComboBox::currentIndexChanged, alerts, [update, alerts](int index) {
        if (index >= 0)
            update([&](QuillmoorModuleSettings& s) {
                s.setNewSessionAlerts(static_cast<SessionAlertMode>(alerts->itemData(index).toInt()));
            });
    });
    return featureCard("Readings", body, "settings.readings");
}

QWidget* focus(ModuleCenter& modules) {
    QWidget* body = SettingsNotes::column(10);
    struct Stepper {
        const char* title;
        qint64 FocusConfiguration::* field;
        int minimum;
        int maximum;
        bool minutes;
        const char* name;
    };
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
        follows.append([&timer, entry, caption, spin] {
            const qint64 value = timer.configuration().*(entry->field);
            const QSignalBlocker quiet(spin);
            spin->setValue(static_cast<int>(value));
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
    const auto followAll = [follows] {
        for (const auto& follow : follows)
            follow();
    };
    followAll();
    QObject::connect(&timer, &FocusTimerController::changed, body, followAll);
    return featureCard("Focus", body, "settings.focus");
}

QWidget* clipboard(ModuleCenter& modules, std::function<bool()> canPaste) {
    QWidget* body = SettingsNotes::column(10);
    ClipboardMonitor& monitor = modules.clipboard();
    QuillmoorSwitch* keep =
        addSwitch(body, text("Keep history after Quillmoor quits"), QStringLiteral("settings.clipboard.keep"),
                  monitor.keepAcrossRestarts());
    setQuietly(keep, monitor.keepAcrossRestarts());
    QObject::connect(keep, &QAbstractButton::clicked, keep, [&monitor](bool on) { monitor.setKeepAcrossRestarts(on); });
    QObject::connect(&monitor, &ClipboardMonitor::changed, keep,
                     [&monitor, keep] { setQuietly(keep, monitor.keepAcrossRestarts()); });
    body->layout()->addWidget(note(
        QCoreApplication::translate("Quillmoor",
                                    "Up to %n recent text items, stored only on this Mac with owner-only access. "
                                    "Copies marked private by password managers, and copies made in KeePassXC, "
                                    "Bitwarden, 1Password and Passwords and Keys, are never recorded.",
                                    nullptr, static_cast<int>(ClipboardHistory::capacity)),
        body));
    // Asked when the card is built, not followed.
    QLabel* paste = note(canPaste && canPaste()
                             ? text("Clicking an item pastes it into the app you were using.")
                             : text("Clicking an item copies it. To paste automatically, Quillmoor needs an X11 session "
                                    "with the XTEST extension."),
                         body);
    paste->setObjectName(QStringLiteral("settings.clipboard.paste"));
    body->layout()->addWidget(paste);
    return featureCard("Clipboard", body, "settings.clipboard");
}

QWidget* notes(ModuleCenter& modules) {
    QWidget* body = SettingsNotes::column(10);
    NotesController& controller = modules.notes();
    auto* field = new QLineEdit(controller.folder(), body);
    field->setObjectName(QStringLiteral("settings.notes.folder"));
    field->setAccessibleName(text("Folder in Notes"));
    field->setPlaceholderText(text("Folder in Notes"));
    field->setMaxLength(kNotesFolderLimit);
    styleSettingsField(field);
    body->layout()->addWidget(field);
    QObject::connect(field, &QLineEdit::textEdited, field, [&controller](const QString& value) {
        controller.setFolder(value.left(kNotesFolderLimit));
    });
    body->layout()->addWidget(note(text("Notes go to this folder under Documents/Notes in your home folder."), body));
    return featureCard("Notes", body, "settings.notes");
}

QList<SettingsWindow::Row> rows() {
    using Row = SettingsWindow::Row;
    return {
        Row{QString::fromLatin1(SettingsPages::kInYourNotch),
            [](SettingsWindow& w) { return moduleSwitches(w.store()->modules()); }},
        // Placed by the flights module once its setup card exists.
        Row{QString::fromLatin1(SettingsPages::kFlightsSetup),
            [](SettingsWindow& w) { return FlightsSettingsGroup::forModules(w.store()->modules()); }},
        Row{QString::fromLatin1(SettingsPages::kReadings), [](SettingsWindow& w) { return readings(w.store()->modules()); }},
        Row{QString::fromLatin1(SettingsPages::kFocus),
            [](SettingsWindow& w) {
                ModuleCenter& modules = w.store()->modules();
                return whileModuleOn(modules, QuillmoorModuleID::focus, [&modules] { return focus(modules); });
            }},
        // Lists itself while the module is on or life data is kept.
        Row{QString::fromLatin1(SettingsPages::kPerspective),
            [](SettingsWindow& w) { return new PerspectiveSettingsGroup(w.store()->modules()); }},
        Row{QString::fromLatin1(SettingsPages::kPlanMyDay),
            [](SettingsWindow& w) {
                ModuleCenter& modules = w.store()->modules();
                return whileModuleOn(modules, QuillmoorModuleID::today,
                                     [&modules] { return new DayPlanSettingsGroup(modules.dayPlanner()); });
            }},
        Row{QString::fromLatin1(SettingsPages::kClipboard),
            [](SettingsWindow& w) {
                ModuleCenter& modules = w.store()->modules();
                return whileModuleOn(modules, QuillmoorModuleID::clipboard, [&modules] {
                    return clipboard(modules, [&modules] { return modules.clipboard().canPaste(); });
                });
            }},
        // Lists itself while the module is on.
        Row{QString::fromLatin1(SettingsPages::kShelf),
            [](SettingsWindow& w) { return ShelfSettingsGroup::forModules(w.store()->modules()); }},
        Row{QString::fromLatin1(SettingsPages::kNotes),
            [](SettingsWindow& w) {
                ModuleCenter& modules = w.store()->modules();
                return whileModuleOn(modules, QuillmoorModuleID::notes, [&modules] { return notes(modules); });
            }},
    };
}

}  // namespace quillmoor::FeatureSettingsGroups
