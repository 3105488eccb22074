/*
 * Builds the shelf's settings card and keeps its controls equal to the controller's preferences. A
 * change by the user copies the preferences, sets one value and hands the copy back to the
 * controller. sync() goes the other way and writes the controller's values into the controls; it
 * runs when the controller reports a change and when the card gets a new parent, and a card made
 * by forModules() also follows KDE Connect and the module settings. While sync() writes, m_syncing
 * keeps the controls' signals from going back as user changes.
 */
#include "app/views/shelf/shelf_settings_group.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QSignalBlocker>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/modules/module_center.h"
#include "app/controllers/shelf/shelf_controller.h"
#include "app/controllers/shelf/air_drop_sender.h"
#include "app/ui/committed_field.h"
#include "app/ui/plain_label.h"
#include "app/ui/quillmoor_switch.h"
#include "app/ui/quillmoor_theme.h"
#include "core/foundation/count_text.h"

namespace quillmoor {

using namespace Qt::StringLiterals;

namespace {

QString shelfSettingsText(const char* english, const char* comment = nullptr) {
    return QCoreApplication::translate("Quillmoor", english, comment);
}

}  // namespace

QString ShelfSettingsGroup::capacityLabel(qint64 capacity) {
    return countText("Quillmoor", "Keep up to %n item(s)", capacity, "Shelf settings: the capacity stepper.");
}

// 0 days is the stored value for no clearing by age, so it gets a word instead of a count.
QString ShelfSettingsGroup::dayLabel(qint64 days) {
    if (days == 0)
        //: Shelf settings: items are never cleared by age.
        return shelfSettingsText("Never");
    return countText("Quillmoor", "%n day(s)", days, "Shelf settings: clear items after this many days.");
}

QString ShelfSettingsGroup::explanation(bool sendAvailable) {
    QString text = u"Files and folders stay where they are; the shelf keeps a reference and drops it if the file is "
                   u"deleted. Dropped text and images are saved on this computer with owner-only access, and deleted when "
                   u"they leave the shelf."_s;
    if (sendAvailable)
        text += u" Hold Alt while dropping to send with KDE Connect instead."_s;
    return text;
}

// Both functions may be left empty: without `sendAvailable` the hint about Alt never shows, and
// without `listed` the card leaves its visibility alone.
ShelfSettingsGroup::ShelfSettingsGroup(ShelfController& shelf, std::function<bool()> sendAvailable,
                                       std::function<bool()> listed, QWidget* parent)
    //: Title of the shelf's settings group.
    : QuillmoorSettingsGroup(shelfSettingsText("Shelf"), new QWidget, parent),
      m_shelf(shelf),
      m_sendAvailable(std::move(sendAvailable)),
      m_listed(std::move(listed)) {
    setObjectName(u"settings.shelf"_s);
    QWidget* body = content();
    auto* layout = contentColumn(10);
    const QFont bodyFont = QuillmoorTheme::font(QuillmoorTheme::Font::body);

    auto* capacityRow = new QHBoxLayout();
    capacityRow->setSpacing(12);
    // The default capacity only fills the label until the sync() at the end of the constructor
    // puts in the real one.
    m_capacityLabel = plainLabel(capacityLabel(ShelfPreferences::defaultCapacity), bodyFont, QuillmoorTheme::text(), body);
    capacityRow->addWidget(m_capacityLabel, 1);
    m_capacity = new QSpinBox(body);
    m_capacity->setObjectName(u"settings.shelf.capacity"_s);
    // A spin box goes from 0 to 99 unless told otherwise and clamps setValue() to its range, so
    // the range has to be set before the first sync().
    m_capacity->setRange(int(ShelfPreferences::minimumCapacity), int(ShelfPreferences::maximumCapacity));
    m_capacity->setSingleStep(5);
    // Typing "50" passes through 5, and each applied capacity trims the shelf and deletes
    // what it trims: only Return and the arrows apply.
    CommittedField::guard(m_capacity, [this] { return int(m_shelf.preferences().capacity()); });
    m_capacity->setFont(QuillmoorTheme::font(QuillmoorTheme::Font::control));
    capacityRow->addWidget(m_capacity);
    layout->addLayout(capacityRow);
    // valueChanged also fires when sync() calls setValue(), hence the check of m_syncing.
    connect(m_capacity, &QSpinBox::valueChanged, this, [this](int value) {
        if (m_syncing)
            return;
        // Works on a copy of the current preferences, so the settings of the other controls go
        // back unchanged.
        ShelfPreferences preferences = m_shelf.preferences();
        preferences.setCapacity(value);
        m_shelf.setPreferences(preferences);
        // Shows the capacity as the controller now holds it, even if it did not emit changed.
        sync();
    });

    auto* clearRow = new QHBoxLayout();
    clearRow->setSpacing(12);
    //: Shelf settings: the picker of the age at which items leave.
    clearRow->addWidget(plainLabel(shelfSettingsText("Clear items after"), bodyFont, QuillmoorTheme::text(), body), 1);
    m_clear = new QComboBox(body);
    m_clear->setObjectName(u"settings.shelf.clear"_s);
    m_clear->setFont(QuillmoorTheme::font(QuillmoorTheme::Font::control));
    m_clear->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Each entry carries its number of days as data. The handler below reads the days from there
    // and sync() finds the entry by them, so neither depends on the order or wording of the
    // labels.
    for (const qint64 days : ShelfPreferences::autoClearChoices)
        m_clear->addItem(dayLabel(days), days);
    clearRow->addWidget(m_clear);
    layout->addLayout(clearRow);
    // activated fires only for a choice by the user, not for the setCurrentIndex() in sync(). It
    // also fires when the entry already shown is picked again.
    connect(m_clear, &QComboBox::activated, this, [this](int index) {
        if (m_syncing || index < 0)
            return;
        ShelfPreferences preferences = m_shelf.preferences();
        preferences.setAutoClearDays(m_clear->itemData(index).toLongLong());
        m_shelf.setPreferences(preferences);
        sync();
    });

    //: Shelf settings switch.
    m_downloads = new QuillmoorSwitch(shelfSettingsText("Add finished downloads to the shelf"), false, body);
    m_downloads->setObjectName(u"settings.shelf.downloads"_s);
    layout->addWidget(m_downloads);
    // toggled fires for setChecked() in sync() as well, so here the flag is what stops an echo to
    // the controller.
    connect(m_downloads, &QAbstractButton::toggled, this, [this](bool on) {
        if (m_syncing)
            return;
        ShelfPreferences preferences = m_shelf.preferences();
        preferences.setCollectDownloads(on);
        m_shelf.setPreferences(preferences);
    });

    m_explanation = plainLabel(explanation(false), QuillmoorTheme::font(QuillmoorTheme::Font::caption),
                               QuillmoorTheme::secondary(), body);
    m_explanation->setWordWrap(true);
    layout->addWidget(m_explanation);

    connect(&m_shelf, &ShelfController::changed, this, &ShelfSettingsGroup::sync);
    sync();
}

// The functions hold `modules` by reference, so it has to outlive the card. The connections have
// the card as receiver and end with it. The card comes back without a parent; whoever places it
// gives it one.
ShelfSettingsGroup* ShelfSettingsGroup::forModules(ModuleCenter& modules) {
    auto* group = new ShelfSettingsGroup(
        modules.shelf(), [&modules] { return modules.airDrop().available(); },
        [&modules] { return modules.settings().isEnabled(QuillmoorModuleID::shelf); });
    connect(&modules.airDrop(), &AirDropSender::availabilityChanged, group, &ShelfSettingsGroup::sync);
    connect(&modules, &ModuleCenter::settingsChanged, group, &ShelfSettingsGroup::sync);
    return group;
}

// sync() leaves visibility alone while there is no parent, because showing a widget without one
// would open it as a window of its own. Getting a parent therefore calls for another sync to apply
// `listed`.
bool ShelfSettingsGroup::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange)
        sync();
    return QuillmoorSettingsGroup::event(event);
}

// Returns at once if called again from within itself, for example through a signal set off by one
// of the writes below. For days that match no entry, findData() gives -1, which leaves the picker
// blank without changing the stored value.
void ShelfSettingsGroup::sync() {
    if (m_syncing)
        return;
    m_syncing = true;
    const ShelfPreferences& preferences = m_shelf.preferences();
    m_capacity->setValue(int(preferences.capacity()));
    m_capacityLabel->setText(capacityLabel(preferences.capacity()));
    // A stored number of days that is no choice stays in force; no choice is marked.
    m_clear->setCurrentIndex(m_clear->findData(preferences.autoClearDays()));
    m_downloads->setChecked(preferences.collectDownloads());
    // The function is tested first because calling an empty std::function throws.
    m_explanation->setText(explanation(m_sendAvailable && m_sendAvailable()));
    // Inside a settings page the card is listed only while the Shelf module is on.
    if (parentWidget() && m_listed)
        setVisible(m_listed());
    // Cleared only after the last write, so that every signal the writes set off still finds it
    // set.
    m_syncing = false;
}

}  // namespace quillmoor

#include "moc_shelf_settings_group.cpp"
