/*
 * Picks the speech engine and the voice that speaks, and turns a voice into a settings label or a
 * stored string and back. A stored string goes through parse(), then resolve() looks for that
 * voice in the engine and otherwise falls back to the first entry of the list from available().
 * The engine overload of available() gathers voices and hands them to the list overload, which
 * filters and sorts. Nothing is remembered between calls, but available() and resolve() can leave
 * the engine set to another locale.
 */
#include "app/controllers/today/day_plan_voices.h"

#include <algorithm>

#include <QtCore/QCoreApplication>
#include <QtTextToSpeech/QTextToSpeech>

#include "core/foundation/preferences.h"

namespace quillmoor::DayPlanVoices {

namespace {

const QString kSpeechDispatcher = QStringLiteral("speechd");
// Qt's flite plugin deletes its sound output twice after a stop or an error of its own,
// whatever the caller waits for: it is never used.
const QString kFlite = QStringLiteral("flite");

QString voicesText(const char* english) {
    return QCoreApplication::translate("Quillmoor", english);
}

}  // namespace

QString preferredEngine(const QStringList& engines) {
    if (engines.contains(kSpeechDispatcher))
        return kSpeechDispatcher;
    // Other engines have no ranking of their own: the order of the list decides, so {flite, a, b}
    // gives a.
    for (const QString& engine : engines) {
        if (engine != kFlite)
            return engine;
    }
    return {};
}

QString preferredEngine() {
    return preferredEngine(QTextToSpeech::availableEngines());
}

// Asks preferredEngine() first, so the message and the actual choice cannot disagree. A list with
// only flite gets the flite sentence, an empty list the last one.
QString unavailableReason(const QStringList& engines) {
    if (!preferredEngine(engines).isEmpty())
        return {};
    if (engines.contains(kFlite))
        //: Day-plan settings: why nothing is spoken when only the flite speech engine is installed.
        return voicesText("Nothing is spoken: the only speech engine installed is flite, which can stop Quillmoor "
                          "when speech is cut short. Install speech-dispatcher from your distribution’s packages.");
    //: Day-plan settings: why nothing is spoken when no speech engine is installed.
    return voicesText("Nothing is spoken: no speech engine is installed. Install speech-dispatcher from your "
                      "distribution’s packages.");
}

namespace {

QString voiceLanguage(QString language, const QLocale& locale) {
    if (language.isEmpty()) {
        // “en_US” is cut at the underscore to “en”. The C locale names no human language, so it
        // counts as English.
        language = locale.language() == QLocale::C ? QStringLiteral("en") : locale.name().section(u'_', 0, 0);
        if (language.isEmpty() || language == u"C")
            language = QStringLiteral("en");
    }
    return language;
}

}  // namespace

QList<QVoice> available(const QList<QVoice>& voices, QString language, const QLocale& locale) {
    language = voiceLanguage(std::move(language), locale);
    // AnyTerritory switches off the region preference in the sort below and leaves the order to
    // the names.
    const QLocale::Territory region = locale.language() == QLocale::C ? QLocale::AnyTerritory : locale.territory();
    QList<QVoice> kept;
    for (const QVoice& voice : voices) {
        // A prefix test on the locale's name, so “en” keeps en_US and en_GB voices alike.
        if (voice.locale().name().startsWith(language))
            kept.append(voice);
    }
    // With the region United States, Zoe in en_US comes before Adam in en_GB; names decide only
    // when both voices or neither are from the region. Being stable, the sort leaves equal names
    // in the order they came in.
    std::stable_sort(kept.begin(), kept.end(), [region](const QVoice& a, const QVoice& b) {
        if (region != QLocale::AnyTerritory) {
            const bool aHere = a.locale().territory() == region;
            const bool bHere = b.locale().territory() == region;
            if (aHere != bHere)
                return aHere;
        }
        return a.name() < b.name();
    });
    return kept;
}

QList<QVoice> available(QTextToSpeech& engine, QString language) {
    // Settled before the loop, because an empty language would match every locale and ask the
    // engine about them all.
    language = voiceLanguage(std::move(language), QLocale());
    QList<QVoice> voices;
    // Each switch of the engine's locale is a round trip to the speech server, and it
    // knows a hundred languages: only the wanted one's locales are asked.
    for (const QLocale& locale : engine.availableLocales()) {
        if (!locale.name().startsWith(language))
            continue;
        engine.setLocale(locale);
        for (const QVoice& voice : engine.availableVoices()) {
            // A voice reported under more than one locale is listed once.
            if (!voices.contains(voice))
                voices.append(voice);
        }
    }
    return available(voices, std::move(language));
}

QString label(const QVoice& voice) {
    const QLocale locale = voice.locale();
    QString language = QLocale::languageToString(locale.language());
    if (locale.territory() != QLocale::AnyTerritory)
        language += QStringLiteral(" (") + QLocale::territoryToString(locale.territory()) + u')';
    if (locale.language() == QLocale::C)
        language = locale.name();
    return voice.name() + QStringLiteral(" · ") + language;
}

QString identifier(const QVoice& voice) {
    return voice.locale().name() + u'/' + voice.name();
}

std::optional<Choice> parse(const QString& identifier) {
    const qsizetype slash = identifier.indexOf(u'/');
    // Refuses a missing slash (-1), an empty locale (0) and an empty name. Only the first slash
    // splits, so “en_US/a/b” gives the name “a/b”.
    if (slash <= 0 || slash == identifier.size() - 1)
        return std::nullopt;
    return Choice{QLocale(identifier.left(slash)), identifier.mid(slash + 1)};
}

std::optional<Choice> stored(const Preferences& defaults) {
    // The key must stay the same as voiceKey in DayPlanVoiceController.
    const std::optional<QString> value = defaults.string(QStringLiteral("dayPlanVoice"));
    return value ? parse(*value) : std::nullopt;
}

std::optional<QVoice> resolve(QTextToSpeech& engine, const std::optional<QString>& identifier) {
    if (const auto choice = identifier ? parse(*identifier) : std::nullopt) {
        // The engine lists voices for its current locale only, so it is switched before the
        // search. A voice that is no longer there falls through to the best one.
        engine.setLocale(choice->locale);
        for (const QVoice& voice : engine.availableVoices()) {
            if (voice.name() == choice->name && voice.locale().name() == choice->locale.name())
                return voice;
        }
    }
    const QList<QVoice> best = available(engine);
    if (!best.isEmpty())
        return best.first();
    // Reached when the engine has no voice in the user's language: whatever it offers for the
    // default locale is taken.
    engine.setLocale(QLocale());
    const QList<QVoice> current = engine.availableVoices();
    if (!current.isEmpty())
        return current.first();
    return std::nullopt;
}

}  // namespace quillmoor::DayPlanVoices
