#include "app/ui/panel_key.h"

#include <QtGui/QKeyEvent>

#include "core/shortcuts/key_codes.h"

namespace quillmoor {

namespace {

QString characterOf(int qtKey) {
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return QString(QChar(u'a' + (qtKey - Qt::Key_A)));
    for (const KeyCodes::Entry& entry : KeyCodes::table()) {
        if (entry.qtKey == qtKey && entry.character && *entry.character)
            return QString::fromUtf16(entry.character);
    }
    if (qtKey >= 0x20 && qtKey < 0x7f)
        return QString(QChar(qtKey)).toLower();
    return {};
}

}  // namespace

PanelKey PanelKey::fromQt(const QKeyEvent& event) {
    PanelKey key;
    key.qtKey = event.key();
    key.qtModifiers = int(event.modifiers());
    key.keyCode = KeyCodes::keyCode(event.key(), event.modifiers());
    const Qt::KeyboardModifiers mods = event.modifiers();
    if (mods & Qt::ControlModifier)
        key.flags |= command;
    if (mods & Qt::AltModifier)
        key.flags |= option;
    if (mods & Qt::MetaModifier)
        key.flags |= control;
    if (mods & Qt::ShiftModifier)
        key.flags |= shift;
    // Caps Lock only from the native state; Qt's keypad flag is never a modifier here.
    if (event.nativeModifiers() & x11LockMask)
        key.flags |= capsLock;
    key.characters = characterOf(event.key());
    key.autoRepeat = event.isAutoRepeat();
    return key;
}

}  // namespace quillmoor
