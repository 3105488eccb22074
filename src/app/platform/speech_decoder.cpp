#include "app/platform/speech_decoder.h"

#include <pocketsphinx.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace quillmoor {

namespace {

class PocketSphinxDecoder final : public SpeechDecoder {
public:
    PocketSphinxDecoder(cmd_ln_t* config, ps_decoder_t* decoder) : m_config(config), m_decoder(decoder) {}
    ~PocketSphinxDecoder() override {
        ps_free(m_decoder);
        cmd_ln_free_r(m_config);
    }
    PocketSphinxDecoder(const PocketSphinxDecoder&) = delete;
    PocketSphinxDecoder& operator=(const PocketSphinxDecoder&) = delete;

    std::optional<QString> feed(const qint16* samples, qsizetype count) override {
        if (m_finished || count <= 0)
            return std::nullopt;
        if (ps_process_raw(m_decoder, samples, size_t(count), FALSE, FALSE) < 0)
            return std::nullopt;
        QString text = hypothesis();
        if (text == m_last)
            return std::nullopt;
        m_last = text;
        return text;
    }

    QString finish() override {
        if (!m_finished) {
            ps_end_utt(m_decoder);
            m_finished = true;
            m_last = hypothesis();
        }
        return m_last;
    }

    bool begin() { return ps_start_utt(m_decoder) >= 0; }

private:
    QString hypothesis() const {
        int32 score = 0;
        const char* text = ps_get_hyp(m_decoder, &score);
        return text ? QString::fromUtf8(text).simplified() : QString();
    }

    cmd_ln_t* m_config;
    ps_decoder_t* m_decoder;
    QString m_last;
    bool m_finished = false;
};

}  // namespace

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
    const QByteArray hmm = QFile::encodeName(folder + QStringLiteral("/en-us"));
    const QByteArray lm = QFile::encodeName(folder + QStringLiteral("/en-us.lm.bin"));
    const QByteArray dict = QFile::encodeName(folder + QStringLiteral("/cmudict-en-us.dict"));
    // The library's own log would go to standard error on every utterance.
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict",
                                   dict.constData(), "-samprate", "16000", "-logfn", "/dev/null", nullptr);
    if (!config)
        return std::unexpected(Failure::unavailable);
    ps_decoder_t* decoder = ps_init(config);
    if (!decoder) {
        cmd_ln_free_r(config);
        return std::unexpected(Failure::unavailable);
    }
    auto result = std::make_unique<PocketSphinxDecoder>(config, decoder);
    if (!result->begin())
        return std::unexpected(Failure::unavailable);
    return result;
}

}  // namespace quillmoor
