#include "app/settings_pages/feature_settings_groups.h"

#include "app/views/flights/flights_settings_group.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/clipboard/clipboard_monitor.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/today/weekly_summary_controller.h"
#include "app/controllers/flights/flights_controller.h"
#include "app/views/today/today_settings_group.h"
#include "app/ui/settings_card_parts.h"
#include "app/ui/quillmoor_settings_group.h"
#include "app/ui/settings_notes.h"
#include "app/settings_pages/settings_pages.h"
#include "app/views/shelf/shelf_settings_group.h"
#include "app/views/year_view/year_view_settings_group.h"
#include "app/views/clipboard/clipboard_settings_group.h"
#include "app/views/focus/focus_settings_group.h"
#include "app/views/notes/notes_settings_group.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/quillmoor_switch.h"
#include "app/ui/quillmoor_symbols.h"

namespace quillmoor::FeatureSettingsGroups {

using SettingsNotes::note;
using SettingsNotes::text;
using SettingsCards::addSwitch;
using SettingsCards::card;
using SettingsCards::setQuietly;

namespace {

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
    return card("In your notch", body, "settings.inYourNotch");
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
                                        "Counted on this computer only."),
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
    return card("Readings", body, "settings.readings");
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
        Row{QString::fromLatin1(SettingsPages::kYearView),
            [](SettingsWindow& w) { return new YearViewSettingsGroup(w.store()->modules()); }},
        Row{QString::fromLatin1(SettingsPages::kPlanMyDay),
            [](SettingsWindow& w) {
                ModuleCenter& modules = w.store()->modules();
                return whileModuleOn(modules, QuillmoorModuleID::today,
                                     [&modules] { return new TodaySettingsGroup(modules.dayPlanner()); });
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
