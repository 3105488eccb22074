#pragma once

// The installed speech voices for the day plan's questions (and the flights' call-outs,
// which share the choice): listed best first, labelled for the settings, and stored
// under "dayPlanVoice" as one identifier that holds the voice's locale and name.
// Desktop speech engines report no voice quality, so the order is: the user's region
// first, then by name.

#include <optional>

#include <QtCore/QList>
#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtTextToSpeech/QVoice>

class QTextToSpeech;

namespace quillmoor {

class Preferences;

namespace DayPlanVoices {

// The engine the app speaks with among `engines`: speech-dispatcher when installed, else
// the first other one, but never flite, whose Qt plugin brings the app down after speech
// is stopped or fails. Empty when none is usable.
QString preferredEngine(const QStringList& engines);
// The same among the installed engines.
QString preferredEngine();
// Why nothing can be spoken when `engines` holds no usable one, said where the voice is
// picked; empty when one is usable.
QString unavailableReason(const QStringList& engines);

// The engine's voices of `language` (a two-letter code; empty: the current locale's, or
// "en"), best first for `locale`'s region.
QList<QVoice> available(const QList<QVoice>& voices, QString language = {}, const QLocale& locale = QLocale());
QList<QVoice> available(QTextToSpeech& engine, QString language = {});

// "Name · English (United States)".
QString label(const QVoice& voice);

// The stored identifier of a voice, "<locale>/<name>", and its two parts back.
QString identifier(const QVoice& voice);
struct Choice {
    QLocale locale;
    QString name;
};
std::optional<Choice> parse(const QString& identifier);
// The one reader of the stored choice: none means the best installed voice.
std::optional<Choice> stored(const Preferences& defaults);

// The voice an identifier names among the engine's, else the best installed one, else
// none (the engine chooses).
std::optional<QVoice> resolve(QTextToSpeech& engine, const std::optional<QString>& identifier);

}  // namespace DayPlanVoices

}  // namespace quillmoor
