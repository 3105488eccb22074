#include "app/platform/text_recognition.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "app/platform/loadable_library.h"
#include "core/foundation/private_files.h"

namespace quillmoor::TextRecognition {

namespace {

// Captures of the whole panel at ratio 2 stay well below this.
constexpr qint64 kTextRecognitionFileCap = 64LL * 1024 * 1024;

Engine textRecognitionEngine() {
    static const Engine engine = LoadableLibrary::call<Engine>(kEngineLibrary, kEngineEntry);
    return engine;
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
    const Engine engine = textRecognitionEngine();
    QStringList result;
    const EngineResult read = engine ? engine(textRecognitionInput(image), result) : EngineResult::noModel;
    if (read == EngineResult::noModel)
        return std::unexpected(QCoreApplication::translate(
            "TextRecognition",
            //: Text recognition needs the tesseract-ocr-eng package.
            "Text recognition is not available: Tesseract's English model could not be loaded."));
    if (read == EngineResult::failed)
        return std::unexpected(
            //: The text recognition engine failed on a rendered picture.
            QCoreApplication::translate("TextRecognition", "Text recognition failed on the image."));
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
