#include "app/platform/text_recognition.h"

#include <memory>

#include <omp.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include "core/foundation/private_files.h"

namespace quillmoor::TextRecognition {

namespace {

Q_LOGGING_CATEGORY(lcTextRecognition, "app.quillmoor.TextRecognition")

// Captures of the whole panel at ratio 2 stay well below this.
constexpr qint64 kTextRecognitionFileCap = 64LL * 1024 * 1024;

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

// Dark interface text on a transparent window: flattened onto black, then grey, then
// turned dark-on-light when the picture is mostly dark, which is what the engine reads best.
QImage textRecognitionInput(const QImage& image) {
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::black);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }
    QImage grey = flat.convertToFormat(QImage::Format_Grayscale8);
    qint64 sum = 0;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* row = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            sum += row[x];
    }
    const qint64 pixels = qint64(grey.width()) * grey.height();
    if (pixels > 0 && sum / pixels < 128)
        grey.invertPixels();
    return grey;
}

QString textRecognitionUnreadable(const QString& path) {
    //: A self-check could not read back the image it rendered. %1 is the file.
    return QCoreApplication::translate("TextRecognition", "The image %1 could not be read.").arg(path);
}

}  // namespace

std::expected<QStringList, QString> lines(const QImage& image) {
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return std::unexpected(
            //: A self-check was given no picture to read text from.
            QCoreApplication::translate("TextRecognition", "There is no image to recognise text in."));
    TextRecognitionEngine* engine = textRecognitionEngine();
    if (!engine)
        return std::unexpected(QCoreApplication::translate(
            "TextRecognition",
            //: Text recognition needs the tesseract-ocr-eng package.
            "Text recognition is not available: Tesseract's English model could not be loaded."));

    // The engine's OpenMP loops spin while their threads wait for each other: on a busy
    // machine that made one small image take seconds instead of milliseconds. No nested
    // level may be active, so every loop runs on this thread alone.
    omp_set_max_active_levels(0);
    const QImage input = textRecognitionInput(image);
    tesseract::TessBaseAPI& api = engine->api;
    api.SetImage(input.constBits(), input.width(), input.height(), 1, int(input.bytesPerLine()));
    // Captures come at device-pixel ratio 2: about 144 dots per inch.
    api.SetSourceResolution(144);
    if (api.Recognize(nullptr) != 0) {
        api.Clear();
        return std::unexpected(
            //: The text recognition engine failed on a rendered picture.
            QCoreApplication::translate("TextRecognition", "Text recognition failed on the image."));
    }

    QStringList result;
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
    return result;
}

std::expected<QStringList, QString> lines(const QString& pngPath) {
    const auto bytes = PrivateFiles::read(pngPath, kTextRecognitionFileCap);
    if (!bytes)
        return std::unexpected(textRecognitionUnreadable(pngPath));
    const QImage image = QImage::fromData(*bytes, "PNG");
    if (image.isNull())
        return std::unexpected(textRecognitionUnreadable(pngPath));
    return lines(image);
}

}  // namespace quillmoor::TextRecognition
