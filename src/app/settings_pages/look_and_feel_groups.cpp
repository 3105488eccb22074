#include "app/settings_pages/look_and_feel_groups.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/crown/alert_sounds.h"
#include "app/controllers/modules/module_center.h"
#include "app/ui/quillmoor_settings_group.h"
#include "app/ui/settings_notes.h"
#include "app/views/settings/settings_window.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_slider.h"
#include "app/ui/quillmoor_switch.h"
#include "app/ui/settings_card_parts.h"

namespace quillmoor::LookAndFeelGroups {

using SettingsNotes::note;
using SettingsNotes::text;
using SettingsCards::addLeading;
using SettingsCards::addSwitch;
using SettingsCards::card;
using SettingsCards::setQuietly;

QWidget* atTheNotch(SettingsWindow& window, std::function<void()> showWelcome) {
    ModuleCenter& modules = window.store()->modules();
    QWidget* body = SettingsNotes::column(10);
    body->layout()->addWidget(note(text("The notch stays quiet while agents work. Compact count rings show sessions "
                                        "needing you or with unseen updates. Progress, volume and battery remain "
                                        "available in their controls."),
                                   body));
    body->layout()->addWidget(note(text("Move away to close Quillmoor. Use the pin in the notch when you want it to "
                                        "stay open. Swipe sideways with two fingers to change section."),
                                   body));
    QuillmoorSwitch* swipe =
        addSwitch(body, text("Swipe sideways between functions"), QString::fromLatin1(kSwipeSwitch), modules.settings().swipeNavigation);
    // No trackpad haptics on this desktop: that switch is left out.
    QObject::connect(swipe, &QAbstractButton::clicked, &modules, [&modules](bool on) {
        QuillmoorModuleSettings settings = modules.settings();
        settings.swipeNavigation = on;
        modules.setSettings(std::move(settings));
    });
    QObject::connect(&modules, &ModuleCenter::settingsChanged, swipe,
                     [&modules, swipe] { setQuietly(swipe, modules.settings().swipeNavigation); });
    auto* welcome = QuillmoorButton::action(text("Show welcome again"), false, false, body);
    welcome->setObjectName(QString::fromLatin1(kShowWelcome));
    addLeading(body, welcome);
    QObject::connect(welcome, &QAbstractButton::clicked, &window, [&window, showWelcome] {
        if (window.diagnostic())
            return;
        // Closed first, so the welcome is not covered by it.
        window.done();
        if (showWelcome)
            showWelcome();
    });
    return card("At the notch", body, "settings.atTheNotch");
}

QWidget* sound(SettingsWindow& window) {
    QuillmoorStore& store = *window.store();
    QWidget* body = SettingsNotes::column(10);
    QuillmoorSwitch* enabled = addSwitch(body, text("Gentle event sounds"), QString::fromLatin1(kSoundSwitch), store.soundEnabled());

    auto* themeRow = new QWidget(body);
    auto* themeLayout = new QHBoxLayout(themeRow);
    themeLayout->setContentsMargins(0, 0, 0, 0);
    themeLayout->addWidget(
        SettingsNotes::label(text("Theme"), QuillmoorTheme::Font::body, QuillmoorTheme::text(), themeRow));
    auto* theme = new QComboBox(themeRow);
    theme->setObjectName(QString::fromLatin1(kSoundTheme));
    theme->setAccessibleName(text("Theme"));
    theme->setFont(QuillmoorTheme::font(QuillmoorTheme::Font::control));
    // Shown verbatim, not translated.
    theme->addItem(QStringLiteral("Glass"), static_cast<int>(AlertSoundTheme::glass));
    theme->addItem(QStringLiteral("Soft"), static_cast<int>(AlertSoundTheme::soft));
    theme->addItem(QStringLiteral("Pixel"), static_cast<int>(AlertSoundTheme::pixel));
    themeLayout->addWidget(theme);
    auto* preview = QuillmoorButton::action(text("Preview"), false, false, themeRow);
    preview->setObjectName(QString::fromLatin1(kSoundPreview));
    themeLayout->addWidget(preview);
    themeLayout->addStretch(1);
    body->layout()->addWidget(themeRow);

    auto* volumeRow = new QWidget(body);
    auto* volumeLayout = new QHBoxLayout(volumeRow);
    volumeLayout->setContentsMargins(0, 0, 0, 0);
    volumeLayout->setSpacing(12);
    volumeLayout->addWidget(
        SettingsNotes::label(text("Volume"), QuillmoorTheme::Font::caption, QuillmoorTheme::text(), volumeRow));
    auto* volume = new QuillmoorSlider(text("Event sound volume"), 0.01, volumeRow);
    volume->setObjectName(QString::fromLatin1(kSoundVolume));
    volumeLayout->addWidget(volume, 1);
    QLabel* percent =
        SettingsNotes::label({}, QuillmoorTheme::Font::caption, QuillmoorTheme::text(), volumeRow);
    percent->setObjectName(QString::fromLatin1(kSoundPercent));
    percent->setWordWrap(false);
    percent->setFixedWidth(36);
    percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    volumeLayout->addWidget(percent);
    body->layout()->addWidget(volumeRow);

    const auto follow = [&store, enabled, theme, volume, percent, themeRow, volumeRow] {
        setQuietly(enabled, store.soundEnabled());
        {
            const QSignalBlocker quiet(theme);
            theme->setCurrentIndex(theme->findData(static_cast<int>(store.soundTheme())));
        }
        volume->setValue(store.soundVolume());
        percent->setText(QuillmoorSlider::spokenPercent(store.soundVolume()));
        // Off keeps the stored theme and volume on show, only disabled.
        themeRow->setEnabled(store.soundEnabled());
        volumeRow->setEnabled(store.soundEnabled());
    };
    follow();
    QObject::connect(&store, &QuillmoorStore::changed, body, follow);
    QObject::connect(enabled, &QAbstractButton::clicked, &store, [&store](bool on) { store.setSoundEnabled(on); });
    QObject::connect(theme, &QComboBox::currentIndexChanged, &store, [&store, theme](int index) {
        if (index >= 0)
            store.setSoundTheme(static_cast<AlertSoundTheme>(theme->itemData(index).toInt()));
    });
    QObject::connect(volume, &QuillmoorSlider::valueChanged, &store, [&store](double value) { store.setSoundVolume(value); });
    QObject::connect(preview, &QAbstractButton::clicked, &window, [&window, &store] {
        if (window.diagnostic())
            return;
        AlertSounds::play(QuillmoorEventKind::needsAttention, store.soundTheme(), store.soundVolume());
    });
    return card("Sound", body, "settings.sound");
}

QWidget* productAnalytics(SettingsWindow& window) {
    QWidget* body = SettingsNotes::column(10);
    body->layout()->addWidget(
        SettingsNotes::headingLabel(QStringLiteral("antenna.radiowaves.left.and.right"), QStringLiteral("Mixpanel"), body));
    body->layout()->addWidget(note(text("Show rolling 24-hour users for the Mixpanel projects you choose."), body));
    auto* setUp = QuillmoorButton::action(text("Set up connections…"), true, false, body);
    setUp->setObjectName(QString::fromLatin1(kSetUpConnections));
    addLeading(body, setUp);
    QObject::connect(setUp, &QAbstractButton::clicked, &window,
                     [&window] { window.setSignalsSettingsVisible(true); });
    return card("Product analytics", body, "settings.analytics");
}

QWidget* musicAndVoice(SettingsWindow& window) {
    QuillmoorStore& store = *window.store();
    QWidget* body = SettingsNotes::column(10);
    QuillmoorSwitch* music = addSwitch(body, text("Music controls"), QString::fromLatin1(kMusicSwitch), store.musicEnabled());
    body->layout()->addWidget(note(text("Works with a music player that is already running, such as Spotify or "
                                        "Rhythmbox."),
                                   body));
    auto* voice = QuillmoorButton::action(text("Open voice composer…"), false, false, body);
    voice->setObjectName(QString::fromLatin1(kVoiceComposer));
    addLeading(body, voice);
    body->layout()->addWidget(
        note(text("Dictate on this computer, review your words, then send them to the session you choose."), body));
    QObject::connect(music, &QAbstractButton::clicked, &store, [&window, &store, music](bool on) {
        // In diagnostic mode the change is dropped and the switch keeps the store's value.
        if (window.diagnostic()) {
            setQuietly(music, store.musicEnabled());
            return;
        }
        store.setMusicEnabled(on);
    });
    QObject::connect(&store, &QuillmoorStore::changed, music, [&store, music] { setQuietly(music, store.musicEnabled()); });
    QObject::connect(voice, &QAbstractButton::clicked, &window, [&window, &store] {
        if (window.diagnostic())
            return;
        window.done();
        store.showVoicePrompt();
    });
    return card("Music and voice", body, "settings.music");
}

}  // namespace quillmoor::LookAndFeelGroups
