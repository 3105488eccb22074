/*
 * Builds the sound settings card: an on/off switch, a theme list with a preview button, and a
 * volume slider with its percentage. The store holds the values and the widgets only mirror them.
 * One function copies the store into all the widgets, first directly and then on every store
 * change, while each widget's own signal writes the user's choice back.
 */
#include "app/views/crown/crown_settings_group.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/crown/alert_chime.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_slider.h"
#include "app/ui/quillmoor_switch.h"
#include "app/ui/quillmoor_settings_group.h"
#include "app/ui/settings_card_parts.h"
#include "app/ui/settings_notes.h"

namespace quillmoor::CrownSettingsGroup {

using SettingsNotes::text;
using SettingsCards::addSwitch;
using SettingsCards::card;
using SettingsCards::setQuietly;

// The store is captured by reference and must outlive the card.
QWidget* sound(QuillmoorStore& store, bool diagnostic) {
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
    // Each entry carries its enum value as item data, and both directions go through that data, so
    // the entries can be reordered without changing what a stored theme means.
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
    // A fixed width and no wrapping keep the slider from changing length as the number gains or
    // loses digits.
    percent->setFixedWidth(36);
    percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    volumeLayout->addWidget(percent);
    body->layout()->addWidget(volumeRow);

    const auto follow = [&store, enabled, theme, volume, percent, themeRow, volumeRow] {
        setQuietly(enabled, store.soundEnabled());
        {
            // Without the blocker, setting the index here would emit currentIndexChanged and write
            // to the store from inside its own change signal. A theme missing from the list gives
            // index -1, which clears the selection.
            const QSignalBlocker quiet(theme);
            theme->setCurrentIndex(theme->findData(static_cast<int>(store.soundTheme())));
        }
        volume->setValue(store.soundVolume());
        percent->setText(QuillmoorSlider::spokenPercent(store.soundVolume()));
        // Off keeps the stored theme and volume on show, only disabled.
        themeRow->setEnabled(store.soundEnabled());
        volumeRow->setEnabled(store.soundEnabled());
    };
    // Runs before the widgets' signals are connected, so filling in the first values cannot write
    // to the store.
    follow();
    // With the body as context, updates stop when it is destroyed, before the captured widgets
    // could be used again.
    QObject::connect(&store, &QuillmoorStore::changed, body, follow);
    QObject::connect(enabled, &QAbstractButton::clicked, &store, [&store](bool on) { store.setSoundEnabled(on); });
    // Qt reports -1 when nothing is selected; that has no item data to convert, so the stored
    // theme is kept.
    QObject::connect(theme, &QComboBox::currentIndexChanged, &store, [&store, theme](int index) {
        if (index >= 0)
            store.setSoundTheme(static_cast<AlertSoundTheme>(theme->itemData(index).toInt()));
    });
    QObject::connect(volume, &QuillmoorSlider::valueChanged, &store, [&store](double value) { store.setSoundVolume(value); });
    // Theme and volume are read at the click, so the preview uses the current settings. The button
    // sits in the theme row and is disabled with it while sounds are off.
    QObject::connect(preview, &QAbstractButton::clicked, preview, [diagnostic, &store] {
        if (diagnostic)
            return;
        AlertChime::play(QuillmoorEventKind::needsAttention, store.soundTheme(), store.soundVolume());
    });
    return card("Sound", body, "settings.sound");
}

}  // namespace quillmoor::CrownSettingsGroup
