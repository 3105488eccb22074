/*
 * Draws known strings into an image, passes it to lines() and compares what is read with what was
 * drawn. lines() takes either a PNG path or a QImage and returns the lines or an error sentence.
 * An image without text is a success with an empty list, while an unreadable one is an error. The
 * tests depend on the text recognition engine and on the fonts of the machine.
 */
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "app/platform/text_recognition.h"

namespace uxchecks_text_recognition_test {
namespace {

namespace {

using quillmoor::TextRecognition::lines;

// Interface text as the panel draws it: light on dark, at device-pixel ratio 2.
QImage panelText(const QStringList& rows, QColor background = Qt::black, QColor ink = Qt::white) {
    // Height grows with the rows: three rows give 300 pixels with baselines at 70, 140 and 210. No
    // rows give a blank 760 by 90 image, which the test without text uses.
    QImage image(760, 90 + 70 * int(rows.size()), QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(30);
    painter.setFont(font);
    painter.setPen(ink);
    for (int row = 0; row < rows.size(); ++row)
        painter.drawText(40, 70 + 70 * row, rows[row]);
    return image;
}

QString savedPng(const QTemporaryDir& folder, const QString& name, const QImage& image) {
    const QString path = folder.filePath(name);
    // EXPECT is needed here, since ASSERT returns without a value and does not compile in a
    // function that returns a string.
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

}  // namespace

TEST(UxChecksTextRecognitionTest, ReadsLinesInOrderFromDarkAndLightRenders) {
    const QStringList rows{QStringLiteral("Needs you"), QStringLiteral("Readings unavailable"),
                           QStringLiteral("Not watching")};
    QTemporaryDir folder;
    for (const auto& [background, ink] : {std::pair<QColor, QColor>{Qt::black, Qt::white},
                                          std::pair<QColor, QColor>{Qt::white, Qt::black}}) {
        // Both passes use the same file name, so the second render replaces the first.
        const auto read = lines(savedPng(folder, QStringLiteral("text.png"), panelText(rows, background, ink)));
        ASSERT_TRUE(read.has_value()) << read.error().toStdString();
        EXPECT_EQ(*read, rows);
    }
}

TEST(UxChecksTextRecognitionTest, ATransparentWindowIsReadAsDrawnOverBlack) {
    // White ink on a transparent ground would vanish if the image were laid over white.
    const auto read = lines(panelText({QStringLiteral("Sample sessions")}, Qt::transparent, Qt::white));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, QStringList{QStringLiteral("Sample sessions")});
}

TEST(UxChecksTextRecognitionTest, AnImageWithoutTextGivesNoLines) {
    const auto read = lines(panelText({}));
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(read->isEmpty());
}

TEST(UxChecksTextRecognitionTest, RefusesWhatIsNoReadablePngWithOneSentence) {
    QTemporaryDir folder;
    const QString real = savedPng(folder, QStringLiteral("real.png"), panelText({QStringLiteral("Inbox")}));
    const QString link = folder.filePath(QStringLiteral("link.png"));
    // The link leads to a valid PNG, so a refusal must come from the link itself and not from the
    // content.
    ASSERT_TRUE(QFile::link(real, link));
    const QString garbage = folder.filePath(QStringLiteral("garbage.png"));
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    // Closing flushes the bytes before lines() opens the file.
    file.close();

    for (const QString& path : {folder.filePath(QStringLiteral("missing.png")), link, garbage}) {
        const auto read = lines(path);
        ASSERT_FALSE(read.has_value()) << path.toStdString();
        EXPECT_EQ(read.error(), QStringLiteral("The image %1 could not be read.").arg(path));
    }
    // A null image takes the QImage overload, where there is no path to name, so just the failure
    // is checked.
    EXPECT_FALSE(lines(QImage()).has_value());
}

}  // namespace
}  // namespace uxchecks_text_recognition_test
