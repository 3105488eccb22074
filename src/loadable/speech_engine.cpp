// pocketsphinx's side of dictated replies, in a library of its own that the first
// dictation loads: a run that never dictates does not map the recogniser.

#include <pocketsphinx.h>

#include <QtCore/QFile>

#include "app/platform/speech_decoder.h"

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

// A decoder with the model in `folder`, its utterance started; null when it could not start.
SpeechDecoder* createPocketSphinxDecoder(const QString& folder) {
    const QByteArray hmm = QFile::encodeName(folder + QStringLiteral("/en-us"));
    const QByteArray lm = QFile::encodeName(folder + QStringLiteral("/en-us.lm.bin"));
    const QByteArray dict = QFile::encodeName(folder + QStringLiteral("/cmudict-en-us.dict"));
    // The library's own log would go to standard error on every utterance.
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict",
                                   dict.constData(), "-samprate", "16000", "-logfn", "/dev/null", nullptr);
    if (!config)
        return nullptr;
    ps_decoder_t* decoder = ps_init(config);
    if (!decoder) {
        cmd_ln_free_r(config);
        return nullptr;
    }
    auto result = std::make_unique<PocketSphinxDecoder>(config, decoder);
    if (!result->begin())
        return nullptr;
    return result.release();
}

}  // namespace

}  // namespace quillmoor

extern "C" __attribute__((visibility("default"))) quillmoor::SpeechDecoder::Engine quillmoor_speech_entry() {
    return &quillmoor::createPocketSphinxDecoder;
}
