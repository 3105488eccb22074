#pragma once

// The shelf's preview: one window above the panel on its screen showing the current file
// of ShelfQuickLook's list: an image scaled to fit, the start of a text file, or the
// file's icon with its name, size and type. Left and Right move through the list; Space
// and Escape close it. The next preview replaces the list, open or not.

#include <QtCore/QUrl>
#include <QtWidgets/QWidget>

class QLabel;
class QPlainTextEdit;
class QStackedLayout;

namespace quillmoor {

class ShelfPreviewWindow : public QWidget {
    Q_OBJECT

public:
    // The most of a text file shown.
    static constexpr qint64 textLimit = 256 * 1024;
    // The largest image file read.
    static constexpr qint64 imageLimit = 64LL * 1024 * 1024;

    explicit ShelfPreviewWindow(QWidget* parent = nullptr);

    // The one window, made on first use; ShelfQuickLook's shows bring it up.
    static ShelfPreviewWindow& shared();
    static void install();

    // Shows the list's current file and brings the window up.
    void present();
    QUrl shown() const { return m_url; }
    // Which of the three looks is up: "image", "text" or "icon".
    QString mode() const;
    QLabel* caption() const { return m_caption; }
    QPlainTextEdit* textView() const { return m_text; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void load();
    void move(int step);

    QUrl m_url;
    QImage m_image;
    QStackedLayout* m_stack;
    QLabel* m_picture;
    QPlainTextEdit* m_text;
    QWidget* m_info;
    QLabel* m_icon;
    QLabel* m_caption;
};

}  // namespace quillmoor
