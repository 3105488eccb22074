/*
 * Builds the settings card with the music switch and the button that opens the voice composer. The
 * store holds the music setting: a click on the switch writes to it, and its change signal copies
 * the value back to the switch, so a change made elsewhere shows here too. In diagnostic mode
 * neither control has an effect.
 */
#include "app/views/music/music_settings_group.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/store/quillmoor_store.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_switch.h"
#include "app/ui/quillmoor_settings_group.h"
#include "app/ui/settings_card_parts.h"
#include "app/ui/settings_notes.h"

namespace quillmoor::MusicSettingsGroup {

using SettingsNotes::note;
using SettingsNotes::text;
using SettingsCards::addLeading;
using SettingsCards::addSwitch;
using SettingsCards::card;
using SettingsCards::setQuietly;

QWidget* musicAndVoice(QuillmoorStore& store, bool diagnostic, std::function<void()> closeWindow) {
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
    // The switch has already flipped itself when clicked arrives, which is why a dropped change
    // has to be put back.
    QObject::connect(music, &QAbstractButton::clicked, &store, [diagnostic, &store, music](bool on) {
        // In diagnostic mode the change is dropped and the switch keeps the store's value.
        if (diagnostic) {
            setQuietly(music, store.musicEnabled());
            return;
        }
        store.setMusicEnabled(on);
    });
    // With the switch as context the connection ends when the card is destroyed, so the store can
    // outlive it.
    QObject::connect(&store, &QuillmoorStore::changed, music, [&store, music] { setQuietly(music, store.musicEnabled()); });
    QObject::connect(voice, &QAbstractButton::clicked, voice, [diagnostic, closeWindow, &store] {
        if (diagnostic)
            return;
        // The window closes before the store shows its prompt. An empty closeWindow would throw
        // here, so callers must pass a real function.
        closeWindow();
        store.showVoicePrompt();
    });
    return card("Music and voice", body, "settings.music");
}

}  // namespace quillmoor::MusicSettingsGroup
