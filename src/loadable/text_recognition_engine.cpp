// Tesseract's side of the self-checks' text recognition, in a library of its own that
// the first recognition loads: a normal run maps neither Tesseract nor its OpenMP runtime.

#include <memory>
#include <string>
#include <vector>

#include <omp.h>

#include <QtCore/QLoggingCategory>
#include <QtCore/QStringList>
#include <QtGui/QImage>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include "app/platform/text_recognition.h"

namespace quillmoor::TextRecognition {

namespace {

Q_LOGGING_CATEGORY(lcTextRecognition, "app.quillmoor.TextRecognition")

// One engine per thread: starting one loads the model, and an engine is not shared
// between threads.
struct TextRecognitionEngine {
    tesseract::TessBaseAPI api;
    bool ready = false;
};

TextRecognitionEngine* textRecognitionEngine() {
    thread_local std::unique_ptr<TextRecognitionEngine> engine;
    if (!engine) {
        auto created = std::make_unique<TextRecognitionEngine>();
        // The lines are read as drawn: the word lists would "correct" names, paths and
        // figures into dictionary words.
        std::vector<std::string> names{"load_system_dawg", "load_freq_dawg", "debug_file"};
        std::vector<std::string> values{"0", "0", "/dev/null"};
        created->ready = created->api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values,
                                           false) == 0;
        if (created->ready)
            created->api.SetPageSegMode(tesseract::PSM_AUTO);
        else
            qCWarning(lcTextRecognition) << "Tesseract could not load its English model";
        engine = std::move(created);
    }
    return engine->ready ? engine.get() : nullptr;
}

EngineResult recognise(const QImage& input, QStringList& result) {
    TextRecognitionEngine* engine = textRecognitionEngine();
    if (!engine)
        return EngineResult::noModel;
    // The engine's OpenMP loops spin while their threads wait for each other: on a busy
    // machine that made one small image take seconds instead of milliseconds. No nested
    // level may be active, so every loop runs on this thread alone.
    omp_set_max_active_levels(0);
    tesseract::TessBaseAPI& api = engine->api;
    api.SetImage(input.constBits(), input.width(), input.height(), 1, int(input.bytesPerLine()));
    // Captures come at device-pixel ratio 2: about 144 dots per inch.
    api.SetSourceResolution(144);
    if (api.Recognize(nullptr) != 0) {
        api.Clear();
        return EngineResult::failed;
    }
    std::unique_ptr<tesseract::ResultIterator> iterator(api.GetIterator());
    if (iterator) {
        do {
            std::unique_ptr<char[]> text(iterator->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (!text)
                continue;
            const QString line = QString::fromUtf8(text.get()).simplified();
            if (!line.isEmpty())
                result.append(line);
        } while (iterator->Next(tesseract::RIL_TEXTLINE));
    }
    api.Clear();
    return EngineResult::read;
}

}  // namespace

}  // namespace quillmoor::TextRecognition

extern "C" __attribute__((visibility("default"))) quillmoor::TextRecognition::Engine
quillmoor_text_recognition_entry() {
    return &quillmoor::TextRecognition::recognise;
}
