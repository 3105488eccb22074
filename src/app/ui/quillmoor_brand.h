#pragma once

// The brand: the midnight colour, and the small and full marks shipped in
// share/quillmoor/Brand, drawn at a given height.

#include <optional>

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

namespace quillmoor {

namespace QuillmoorBrand {

QColor midnight();
// The small mark up to 32 px high, the full mark above; none when the file is missing.
std::optional<QString> markPath(double height);
// Both marks load and are two distinct pictures.
bool resourcesValid();
// The same for the marks in another resources folder, read afresh.
bool resourcesValid(const QString& resourcesFolder);
// The mark for `height`, loaded once; a null image when missing or unreadable.
QImage mark(double height);

}  // namespace QuillmoorBrand

// The mark `height` high and as wide as its picture's proportions; empty (no room, no
// drawing) when the picture is missing. Read as "Quillmoor".
class QuillmoorBrandMark : public QWidget {
    Q_OBJECT

public:
    explicit QuillmoorBrandMark(double height, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QSizeF markSize() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_height;
    QImage m_image;
};

}  // namespace quillmoor
