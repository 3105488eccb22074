#include "app/platform/speech_decoder.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include "app/platform/loadable_library.h"

namespace quillmoor {

QString SpeechDecoder::modelFolder() {
    const QDir folder(QStringLiteral(QUILLMOOR_POCKETSPHINX_MODELDIR "/en-us"));
    for (const char* part : {"en-us/mdef", "en-us.lm.bin", "cmudict-en-us.dict"}) {
        if (!QFileInfo(folder.filePath(QString::fromLatin1(part))).isFile())
            return {};
    }
    return folder.path();
}

bool SpeechDecoder::supports(const QLocale& locale) {
    // The C locale of containers and CI reads as English.
    return locale.language() == QLocale::English || locale.language() == QLocale::C;
}

std::expected<std::unique_ptr<SpeechDecoder>, SpeechDecoder::Failure> SpeechDecoder::create(const QLocale& locale) {
    if (!supports(locale))
        return std::unexpected(Failure::unsupportedLanguage);
    const QString folder = modelFolder();
    if (folder.isEmpty())
        return std::unexpected(Failure::unsupportedLanguage);
    static const Engine engine = LoadableLibrary::call<Engine>(kEngineLibrary, kEngineEntry);
    SpeechDecoder* decoder = engine ? engine(folder) : nullptr;
    if (!decoder)
        return std::unexpected(Failure::unavailable);
    return std::unique_ptr<SpeechDecoder>(decoder);
}

}  // namespace quillmoor
