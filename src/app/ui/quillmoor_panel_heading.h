#pragma once

// The heading of the panel's feature pages: the title over one or two sentences on what
// the page shows, read as one heading (name the title, description the sentence). The
// sentence wraps onto as many lines as it needs; 12 above, nothing at the other edges.

#include <QtWidgets/QWidget>

class QLabel;

namespace quillmoor {

class QuillmoorPanelHeading : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuillmoorPanelHeading)

public:
    static constexpr int topSpace = 12;
    static constexpr int lineSpacing = 4;

    QuillmoorPanelHeading(const QString& title, const QString& subtitle, QWidget* parent = nullptr);

    QString title() const;
    QString subtitle() const;
    // The one accessible element: a Heading whose name is the title.
    QWidget* element() const { return m_element; }

private:
    QWidget* m_element;
    QLabel* m_title;
    QLabel* m_subtitle;
};

}  // namespace quillmoor
