#pragma once

// On-device speech recognition for dictated replies: pocketsphinx with the US English
// model that the distribution packages. Audio is 16 kHz mono signed 16-bit; nothing
// ever leaves the computer. A decoder belongs to one thread at a time. The recogniser
// lives in a library of its own that the first decoder loads (see loadable_library.h).

#include <expected>
#include <memory>
#include <optional>

#include <QtCore/QLocale>
#include <QtCore/QString>

namespace quillmoor {

class SpeechDecoder {
public:
    static constexpr int sampleRate = 16000;

    enum class Failure : quint8 {
        unsupportedLanguage,  // no model for the language
        unavailable,          // the model is there but the decoder could not start
    };

    virtual ~SpeechDecoder() = default;

    // Feeds samples of the running utterance; the best hypothesis so far when it changed.
    virtual std::optional<QString> feed(const qint16* samples, qsizetype count) = 0;
    // Ends the utterance; its final text.
    virtual QString finish() = 0;

    // Whether a model exists for the locale's language.
    static bool supports(const QLocale& locale);
    // The folder of the installed model, or empty.
    static QString modelFolder();
    // A pocketsphinx decoder with the installed model, its utterance started. Loading
    // takes a moment: call it off the main thread.
    static std::expected<std::unique_ptr<SpeechDecoder>, Failure> create(const QLocale& locale);

    // The recogniser library's side: a decoder with the model in the folder, its
    // utterance started; null when it could not start.
    using Engine = SpeechDecoder* (*)(const QString& modelFolder);
    // The library, and its entry point returning the Engine.
    static constexpr char kEngineLibrary[] = "quillmoor_speech";
    static constexpr char kEngineEntry[] = "quillmoor_speech_entry";
};

}  // namespace quillmoor
