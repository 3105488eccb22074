/*
 * Previews the files of ShelfQuickLook's list one at a time in a single reused window. install()
 * hooks the list's onShow to present(), which loads the current file and brings the window up; the
 * arrow keys move the list's index and load again. load() tries a picture, then text, then falls
 * back to the icon page, so a file that one branch cannot read still shows something. The decoded
 * picture stays in m_image, from which resizeEvent() makes the label's pixmap for each new size.
 */
#include "app/views/shelf/shelf_preview_window.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QMimeDatabase>
#include <QtCore/QPointer>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtGui/QImageReader>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/shelf/shelf_quick_look.h"
#include "app/ui/quillmoor_theme.h"
#include "core/approvals/hidden_characters.h"
#include "core/foundation/private_files.h"

namespace quillmoor {

namespace {

namespace PT = QuillmoorTheme;

constexpr QSize kShelfPreviewSize(640, 480);

QString shelfPreviewTr(const char* text, const char* comment = nullptr) {
    return QCoreApplication::translate("Quillmoor", text, comment);
}

// True for text/plain itself and for the types derived from it, such as many source code formats.
bool shelfPreviewIsText(const QMimeType& type) {
    return type.inherits(QStringLiteral("text/plain"));
}

}  // namespace

ShelfPreviewWindow::ShelfPreviewWindow(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("shelfPreview"));
    //: Title of the shelf's preview window.
    setWindowTitle(shelfPreviewTr("Preview"));
    resize(kShelfPreviewSize);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, PT::canvas());
    colours.setColor(QPalette::WindowText, PT::text());
    colours.setColor(QPalette::Base, PT::canvas());
    colours.setColor(QPalette::Text, PT::text());
    setPalette(colours);
    setAutoFillBackground(true);

    m_stack = new QStackedLayout(this);
    m_picture = new QLabel(this);
    m_picture->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_picture);
    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setFont(PT::font(PT::Font::code));
    // With focus, the text view would take the arrow keys and Space before keyPressEvent() could
    // see them.
    m_text->setFocusPolicy(Qt::NoFocus);
    m_stack->addWidget(m_text);
    m_info = new QWidget(this);
    auto* info = new QVBoxLayout(m_info);
    info->addStretch(1);
    m_icon = new QLabel(m_info);
    m_icon->setAlignment(Qt::AlignCenter);
    info->addWidget(m_icon);
    m_caption = new QLabel(m_info);
    m_caption->setAlignment(Qt::AlignCenter);
    // A file name may hold characters that look like markup; as plain text they show as they are.
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setFont(PT::font(PT::Font::body));
    info->addWidget(m_caption);
    info->addStretch(1);
    m_stack->addWidget(m_info);
}

// The window has no parent, and closing it only hides it. Should it be destroyed, the QPointer
// turns null and the next call makes a new one.
ShelfPreviewWindow& ShelfPreviewWindow::shared() {
    static QPointer<ShelfPreviewWindow> window;
    if (!window)
        window = new ShelfPreviewWindow();
    return *window;
}

void ShelfPreviewWindow::install() {
    // The window is looked up when a preview is shown, so installing the hook does not create it.
    ShelfQuickLook::shared().onShow = [] { shared().present(); };
}

QString ShelfPreviewWindow::mode() const {
    if (m_stack->currentWidget() == m_picture)
        return QStringLiteral("image");
    return m_stack->currentWidget() == m_text ? QStringLiteral("text") : QStringLiteral("icon");
}

void ShelfPreviewWindow::present() {
    if (ShelfQuickLook::shared().count() == 0)
        return;
    load();
    if (!isVisible()) {
        // Above the panel, on the screen the pointer (and so the panel) is on.
        if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos())) {
            // Only a hidden window is placed; an open one stays where the user put it. On a free
            // area of 1920 by 1080 at the origin, a window of 640 by 480 goes to 640, 300.
            QRect frame(QPoint(), size());
            frame.moveCenter(screen->availableGeometry().center());
            // Named in full because this class's own move(int) hides QWidget's.
            QWidget::move(frame.topLeft());
        }
    }
    show();
    raise();
    activateWindow();
}

void ShelfPreviewWindow::load() {
    ShelfQuickLook& list = ShelfQuickLook::shared();
    m_url = list.item(list.currentIndex());
    // Without this, a resize while a text or icon page is up would work on the previous file's
    // picture.
    m_image = {};
    const QString path = m_url.toLocalFile();
    const QFileInfo file(path);
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    setWindowTitle(HiddenCharacters::revealLine(file.fileName()));
    if (file.isFile() && type.name().startsWith(u"image/")) {
        if (const auto bytes = PrivateFiles::read(path, imageLimit)) {
            QBuffer buffer;
            buffer.setData(*bytes);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            // Applies the orientation stored in the file, as cameras write it.
            reader.setAutoTransform(true);
            // Decoded no larger than the window's pixels.
            const QSize limit = size() * devicePixelRatioF();
            // At a pixel ratio of 2, a window of 640 by 480 gives a limit of 1280 by 960, so a
            // picture of 4000 by 3000 is decoded at 1280 by 960. Smaller pictures keep their size,
            // and one whose size the reader cannot tell is decoded unscaled.
            QSize target = reader.size();
            if (target.isValid() && (target.width() > limit.width() || target.height() > limit.height()))
                target.scale(limit, Qt::KeepAspectRatio);
            if (target.isValid())
                reader.setScaledSize(target);
            m_image = reader.read();
        }
        if (!m_image.isNull()) {
            m_image.setDevicePixelRatio(devicePixelRatioF());
            // A change of file brings no resize of its own, so the pixmap is set by a direct call;
            // the null event skips the base class.
            resizeEvent(nullptr);
            m_stack->setCurrentWidget(m_picture);
            return;
        }
    }
    // Also reached by an image that could not be decoded, if its type derives from plain text, as
    // SVG does.
    if (file.isFile() && shelfPreviewIsText(type)) {
        if (const auto bytes = PrivateFiles::readHead(path, textLimit)) {
            // The cut at textLimit can fall inside a UTF-8 sequence; the broken end then shows as
            // a replacement character.
            m_text->setPlainText(QString::fromUtf8(*bytes));
            m_stack->setCurrentWidget(m_text);
            return;
        }
    }
    // The type's own icon is preferred over the generic one. If the theme has neither, the pixmap
    // is empty and the caption stands alone.
    QIcon icon;
    for (const QString& name : {type.iconName(), type.genericIconName()}) {
        if (icon.isNull() && QIcon::hasThemeIcon(name))
            icon = QIcon::fromTheme(name);
    }
    m_icon->setPixmap(icon.pixmap(128, 128));
    QStringList lines{HiddenCharacters::revealLine(file.fileName())};
    if (file.isFile())
        lines << QLocale().formattedDataSize(file.size());
    lines << type.comment();
    m_caption->setText(lines.join(u'\n'));
    m_stack->setCurrentWidget(m_info);
}

void ShelfPreviewWindow::move(int step) {
    ShelfQuickLook& list = ShelfQuickLook::shared();
    // The list decides whether a step past either end is taken; when it refuses, the current file
    // stays up without being read again.
    if (list.setCurrentIndex(list.currentIndex() + step))
        load();
}

void ShelfPreviewWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
        move(-1);
        return;
    case Qt::Key_Right:
        move(1);
        return;
    case Qt::Key_Space:
    case Qt::Key_Escape:
        close();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void ShelfPreviewWindow::resizeEvent(QResizeEvent* event) {
    if (event)
        QWidget::resizeEvent(event);
    if (m_image.isNull())
        return;
    // Starts from the decoded image each time, so repeated resizing does not blur an already
    // shrunk pixmap further.
    QPixmap pixmap = QPixmap::fromImage(m_image);
    const QSize room = m_picture->size().isEmpty() ? size() : m_picture->size();
    // Compared in logical units but scaled in device pixels: a room of 640 by 480 at ratio 2 gives
    // up to 1280 by 960 pixels, and setting the ratio again makes that measure 640 by 480.
    // Pictures that fit are not enlarged.
    if (pixmap.deviceIndependentSize().width() > room.width() || pixmap.deviceIndependentSize().height() > room.height()) {
        pixmap = pixmap.scaled(room * devicePixelRatioF(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        pixmap.setDevicePixelRatio(devicePixelRatioF());
    }
    m_picture->setPixmap(pixmap);
}

}  // namespace quillmoor

#include "moc_shelf_preview_window.cpp"
