/*
 * Answers every question about a panel module from fixed data: its raw id, symbol name, localized
 * title and summary, and whether it is primary. Raw ids and symbols come from two arrays whose
 * entries stand in enumerator order, the other answers from switches over the enumerators. Nothing
 * here keeps state, so calls need no order. A new module needs an entry at the matching place in
 * both arrays and a case in the title and summary switches, while isPrimary() answers false until
 * it is listed there.
 */
#include "core/modules/quillmoor_modules.h"

#include <QtCore/QCoreApplication>

#include "core/foundation/raw_enum.h"

namespace quillmoor {
namespace {

// An entry's position is its only link to the enumerator: audio has the value 4 and finds its id
// at index 4. Ids must stay distinct, since the same table is searched backwards from text to
// module. They are also what stored settings hold, so changing one orphans the values saved under
// it. The id need not match the enumerator: yearView, value 12, is "perspective". With fewer than
// fourteen strings the array still compiles and ends in null pointers.
constexpr std::array<const char*, 14> kModuleRaw{"inbox",   "today",     "focus",       "sounds",  "audio",
                                                 "devices", "clipboard", "shelf",       "notes",   "prompter",
                                                 "weather", "flights",   "perspective", "calendar"};

// Follows the same order as kModuleRaw, so a module inserted in the middle of the enum shifts both
// tables. This one is read only from module to name, so two modules could share a symbol without
// making any lookup ambiguous.
constexpr std::array<const char*, 14> kModuleSymbol{
    "tray",       "checklist",        "timer",           "waveform",  "speaker.wave.2",
    "airpodspro", "doc.on.clipboard", "shippingbox",     "note.text", "text.line.first.and.arrowtriangle.forward",
    "cloud.sun",  "airplane",         "circle.grid.3x3", "calendar"};

}  // namespace

QString toRaw(QuillmoorModuleID module) {
    return raw_enum::toRaw(kModuleRaw, module);
}

// Reads the table toRaw() writes from, which keeps the two directions inverse to each other as
// long as both use kModuleRaw.
std::optional<QuillmoorModuleID> quillmoorModuleIDFromRaw(QStringView raw) {
    return raw_enum::fromRaw<QuillmoorModuleID>(kModuleRaw, raw);
}

// The unnamed tag parameter carries no data. It lets overload resolution pick this decoder by the
// wanted result type, which a return type alone cannot do.
json::Result<QuillmoorModuleID> decodeJson(const json::Value& value, std::type_identity<QuillmoorModuleID>) {
    return raw_enum::decode<QuillmoorModuleID>(kModuleRaw, value, "module");
}

// Each case passes its text as a literal because Qt's extraction tool collects translatable
// strings from the source. The context and the English text together form the lookup key, so
// editing either one detaches the existing translations. Titles are for display and may differ
// from the raw id, as with devices, shown as "Headphones".
QString title(QuillmoorModuleID module) {
    switch (module) {
    case QuillmoorModuleID::inbox:
        //: Section name in the panel strip and settings.
        return QCoreApplication::translate("QuillmoorCore", "Inbox");
    case QuillmoorModuleID::today:
        //: Section name in the panel strip and settings.
        return QCoreApplication::translate("QuillmoorCore", "Today");
    case QuillmoorModuleID::focus:
        //: Section name in the panel strip and settings.
        return QCoreApplication::translate("QuillmoorCore", "Focus");
    case QuillmoorModuleID::sounds:
        //: Section name in the panel strip and settings.
        return QCoreApplication::translate("QuillmoorCore", "Sounds");
    case QuillmoorModuleID::audio:
        //: Section name in the panel strip and settings.
        return QCoreApplication::translate("QuillmoorCore", "Audio");
    case QuillmoorModuleID::devices:
        //: Section name in the panel strip and settings: any Bluetooth headphones.
        return QCoreApplication::translate("QuillmoorCore", "Headphones");
    case QuillmoorModuleID::clipboard:
        //: Section name in the panel strip and settings.
        return QCoreApplication::translate("QuillmoorCore", "Clipboard");
    case QuillmoorModuleID::shelf:
        //: Section name in the panel strip and settings.
        return QCoreApplication::translate("QuillmoorCore", "Shelf");
    case QuillmoorModuleID::notes:
        //: Section name in the panel strip and settings.
        return QCoreApplication::translate("QuillmoorCore", "Notes");
    case QuillmoorModuleID::prompter:
        //: Section name in the panel strip and settings.
        return QCoreApplication::translate("QuillmoorCore", "Prompter");
    case QuillmoorModuleID::weather:
        //: Section name in the panel strip and settings.
        return QCoreApplication::translate("QuillmoorCore", "Weather");
    case QuillmoorModuleID::flights:
        //: Section name in the panel strip and settings.
        return QCoreApplication::translate("QuillmoorCore", "Flights");
    case QuillmoorModuleID::yearView:
        //: Section name in the panel strip and settings.
        return QCoreApplication::translate("QuillmoorCore", "Perspective");
    case QuillmoorModuleID::calendar:
        //: Section name in the panel strip and settings.
        return QCoreApplication::translate("QuillmoorCore", "Calendar");
    }
    // Reached only by a value outside the enumerators, such as a cast integer. The switch has no
    // default, so compilers can warn when a new module lacks a case.
    return {};
}

QString symbol(QuillmoorModuleID module) {
    return raw_enum::toRaw(kModuleSymbol, module);
}

// Works like title(), with the same translation context, and likewise yields an empty string for a
// value that is no enumerator.
QString summary(QuillmoorModuleID module) {
    switch (module) {
    case QuillmoorModuleID::inbox:
        return QCoreApplication::translate(
            "QuillmoorCore", "Claude Code, Codex and OpenCode sessions that need you, finished or working.");
    case QuillmoorModuleID::today:
        return QCoreApplication::translate("QuillmoorCore",
                                           "Your three things for today, with a gentle morning check-in.");
    case QuillmoorModuleID::focus:
        return QCoreApplication::translate("QuillmoorCore",
                                           "Pomodoro sessions, a countdown timer and a stopwatch, shown in the crown.");
    case QuillmoorModuleID::sounds:
        return QCoreApplication::translate(
            "QuillmoorCore", "White, pink and brown noise made on this computer, with a sleep timer and focus pairing.");
    case QuillmoorModuleID::audio:
        return QCoreApplication::translate(
            "QuillmoorCore", "Choose the active output and input, set volume and mute the microphone everywhere.");
    case QuillmoorModuleID::devices:
        return QCoreApplication::translate("QuillmoorCore",
                                           "Bluetooth headphones with left, right and case battery.");
    case QuillmoorModuleID::clipboard:
        return QCoreApplication::translate("QuillmoorCore",
                                           "Recent text you copied, with pins. Password managers are never recorded.");
    case QuillmoorModuleID::shelf:
        return QCoreApplication::translate(
            "QuillmoorCore",
            "Drop files, folders, images, links or text on the notch, then drag them out into any app.");
    case QuillmoorModuleID::notes:
        return QCoreApplication::translate("QuillmoorCore", "Jot a note in the notch and save it to your Notes folder.");
    case QuillmoorModuleID::prompter:
        return QCoreApplication::translate("QuillmoorCore",
                                           "A teleprompter just under the camera, so your eyes stay on the call.");
    case QuillmoorModuleID::weather:
        return QCoreApplication::translate("QuillmoorCore", "Current conditions and the next hours, from MET Norway.");
    case QuillmoorModuleID::flights:
        return QCoreApplication::translate(
            "QuillmoorCore", "Nearby aircraft from Vantorel’s live Ireland coverage, with optional spoken callouts.");
    case QuillmoorModuleID::yearView:
        return QCoreApplication::translate(
            "QuillmoorCore", "A quiet view of this year, with an optional life in weeks perspective kept on this computer.");
    case QuillmoorModuleID::calendar:
        return QCoreApplication::translate("QuillmoorCore",
                                           "Today’s meetings, a reminder before each, and Join for video calls.");
    }
    return {};
}

// The default branch makes a newly added module secondary without any edit here, unlike title()
// and summary(), which would return nothing for it.
bool isPrimary(QuillmoorModuleID module) {
    switch (module) {
    case QuillmoorModuleID::inbox:
    case QuillmoorModuleID::focus:
    case QuillmoorModuleID::audio:
    case QuillmoorModuleID::shelf:
        return true;
    default:
        return false;
    }
}

// Delegates on purpose of one shared list: adding a case to isPrimary() also turns that module on
// by default. Separating the two needs a switch of its own here.
bool enabledByDefault(QuillmoorModuleID module) {
    return isPrimary(module);
}

}  // namespace quillmoor
