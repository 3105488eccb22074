// FFmpeg, Tesseract and pocketsphinx, with the dozens of libraries they bring, are mapped
// only once a movie, a text recognition or a dictation needs them: a run that uses none
// never holds them.

#include <vector>

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "app/platform/loadable_library.h"
#include "app/platform/speech_decoder.h"
#include "app/platform/text_recognition.h"
#include "app/controllers/recording/h264_movie_file.h"

namespace quillmoor {
namespace {

// Whether a library whose file name starts with `name` is mapped into this process.
bool mapsLibrary(const QByteArray& name) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains(QByteArray("/" + name));
}

TEST(LoadableLibraries, EachIsMappedOnlyOnceAFunctionNeedsIt) {
    EXPECT_FALSE(mapsLibrary("libavcodec"));
    EXPECT_FALSE(mapsLibrary("libtesseract"));
    EXPECT_FALSE(mapsLibrary("libpocketsphinx"));
    EXPECT_FALSE(LoadableLibrary::mapped(kMovieCodecLibrary));

    QTemporaryDir folder;
    H264MovieSettings settings;
    settings.path = folder.filePath(QStringLiteral("movie.mp4"));
    settings.container = QStringLiteral("mp4");
    settings.size = QSize(64, 48);
    auto movie = H264MovieFile::create(settings);
    ASSERT_TRUE(movie.has_value()) << movie.error().description().toStdString();
    ASSERT_TRUE((*movie)->start().has_value());
    QImage frame(64, 48, QImage::Format_RGB32);
    frame.fill(Qt::darkCyan);
    ASSERT_TRUE((*movie)->append(frame, 0).has_value());
    ASSERT_TRUE((*movie)->finish(0.5).has_value());
    const auto inspection = inspectMovie(settings.path);
    ASSERT_TRUE(inspection.has_value()) << inspection.error().toStdString();
    EXPECT_TRUE(inspection->h264);
    EXPECT_EQ(inspection->size, QSize(64, 48));
    EXPECT_TRUE(mapsLibrary("libavcodec"));
    EXPECT_TRUE(LoadableLibrary::mapped(kMovieCodecLibrary));
    EXPECT_FALSE(mapsLibrary("libtesseract"));

    QImage text(520, 120, QImage::Format_ARGB32_Premultiplied);
    text.fill(Qt::black);
    {
        QPainter painter(&text);
        QFont font(QStringLiteral("Inter"));
        font.setPixelSize(30);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(40, 70, QStringLiteral("Needs you"));
    }
    const auto read = TextRecognition::lines(text);
    ASSERT_TRUE(read.has_value()) << read.error().toStdString();
    EXPECT_EQ(*read, QStringList{QStringLiteral("Needs you")});
    EXPECT_TRUE(mapsLibrary("libtesseract"));
    EXPECT_FALSE(mapsLibrary("libpocketsphinx"));

    if (SpeechDecoder::modelFolder().isEmpty())
        GTEST_SKIP() << "the pocketsphinx model is not installed";
    auto decoder = SpeechDecoder::create(QLocale(QLocale::English));
    ASSERT_TRUE(decoder.has_value());
    const std::vector<qint16> silence(SpeechDecoder::sampleRate / 2, 0);
    (void)(*decoder)->feed(silence.data(), qsizetype(silence.size()));
    (void)(*decoder)->finish();
    EXPECT_TRUE(mapsLibrary("libpocketsphinx"));
}

}  // namespace
}  // namespace quillmoor
