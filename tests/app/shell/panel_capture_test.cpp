#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/shell/panel_capture.h"
#include "app/store/quillmoor_store.h"
#include "support/temp_home.h"

using namespace quillmoor;

namespace {

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A render of the whole panel: a band per quarter, so the kept top shows.
QString writeRender(const QString& path, int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    QPainter painter(&image);
    const QColor bands[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int i = 0; i < 4; ++i)
        painter.fillRect(0, height * i / 4, width, height / 4 + 1, bands[i]);
    painter.end();
    image.save(path, "PNG");
    return path;
}

class PanelCaptureTest : public ::testing::Test {
protected:
    quillmoor::testing::TempHome m_home;
    QTemporaryDir m_folder;
    QuillmoorStore m_store{true};
};

TEST_F(PanelCaptureTest, CaptureWritesThePngOfTheViewWithItsChildren) {
    QWidget view;
    view.setFixedSize(240, 120);
    view.setStyleSheet(QStringLiteral("background: #203050; color: white;"));
    auto* layout = new QVBoxLayout(&view);
    layout->addWidget(new QLabel(QStringLiteral("Quillmoor capture")));
    const QString path = m_folder.filePath(QStringLiteral("view.png"));
    const auto written = QuillmoorApp::capture(view, path);
    ASSERT_TRUE(written.has_value()) << written.error().description.toStdString();
    const QImage image(path);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size() / image.devicePixelRatio(), QSize(240, 120));
    EXPECT_EQ(QColor(image.pixel(2, 2)), QColor(0x20, 0x30, 0x50));
}

TEST_F(PanelCaptureTest, ErrorsCarryTheirDomainCodeAndSentence) {
    const auto error = RenderError::render(RenderError::cropFailed);
    EXPECT_EQ(error.domain, QStringLiteral("QuillmoorRender"));
    EXPECT_EQ(error.code, 5);
    EXPECT_EQ(error.description, QStringLiteral("The panel render could not be cropped."));
    EXPECT_EQ(RenderError::render(RenderError::captureFailed).description,
              QStringLiteral("The native view could not be captured."));
    EXPECT_EQ(RenderError::render(RenderError::encodingFailed).code, 2);
    EXPECT_EQ(RenderError::render(RenderError::backingFailed).code, 4);

    // A write into a folder that does not exist fails with the file system's error.
    QWidget view;
    view.resize(10, 10);
    const auto failed = QuillmoorApp::capture(view, m_folder.filePath(QStringLiteral("missing/view.png")));
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().domain, QStringLiteral("File"));
}

TEST_F(PanelCaptureTest, AFullPanelRenderIsCutToTheFittedHeight) {
    m_store.fitPanel(280);
    m_store.setExpanded(true);
    ASSERT_EQ(m_store.panelFit().cap(), 560);
    ASSERT_EQ(m_store.panelFit().height(), 280);
    const QString path = writeRender(m_folder.filePath(QStringLiteral("panel.png")), 1536, 1120);
    const auto cropped = QuillmoorApp::cropToPanel(path, m_store);
    ASSERT_TRUE(cropped.has_value()) << cropped.error().description.toStdString();
    const QImage image(path);
    EXPECT_EQ(image.size(), QSize(1536, 560));
    // The top half is kept: red, then green.
    EXPECT_EQ(QColor(image.pixel(10, 10)), QColor(Qt::red));
    EXPECT_EQ(QColor(image.pixel(10, 500)), QColor(Qt::green));
}

TEST_F(PanelCaptureTest, FilesItDoesNotRecogniseStayByteForByte) {
    const QString full = writeRender(m_folder.filePath(QStringLiteral("full.png")), 1536, 1120);
    const QString odd = writeRender(m_folder.filePath(QStringLiteral("odd.png")), 1536, 1000);
    const QString text = m_folder.filePath(QStringLiteral("text.png"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not an image");
    }
    const auto unchanged = [&](const QString& path) {
        const QByteArray before = bytesOf(path);
        const auto result = QuillmoorApp::cropToPanel(path, m_store);
        EXPECT_TRUE(result.has_value());
        return bytesOf(path) == before;
    };
    // Collapsed.
    m_store.fitPanel(280);
    EXPECT_TRUE(unchanged(full));
    // Open, but the render's shape is not 768 : cap, or the file is no image.
    m_store.setExpanded(true);
    EXPECT_TRUE(unchanged(odd));
    EXPECT_TRUE(unchanged(text));
    // Open and filling its cap.
    m_store.setExpanded(false);
    m_store.fitPanel(900);
    m_store.setExpanded(true);
    ASSERT_EQ(m_store.panelFit().height(), m_store.panelFit().cap());
    EXPECT_TRUE(unchanged(full));
}

}  // namespace
