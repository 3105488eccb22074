// Another X11 application that takes drops: a window at the given place that accepts a
// copy of anything with URLs and prints "ready", then "uris <the text/uri-list>" for
// each drop.
//
//   drop_target_window <x> <y>

#include <cstdio>

#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace {

class DropTargetWindow final : public QWidget {
public:
    DropTargetWindow() { setAcceptDrops(true); }

protected:
    void showEvent(QShowEvent*) override {
        QTimer::singleShot(0, this, [] {
            std::puts("ready");
            std::fflush(stdout);
        });
    }
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list"))) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
        }
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
    void dropEvent(QDropEvent* event) override {
        const QByteArray list = event->mimeData()->data(QStringLiteral("text/uri-list"));
        event->setDropAction(Qt::CopyAction);
        event->accept();
        std::printf("uris %s\n", QByteArray(list).replace("\r\n", " ").trimmed().constData());
        std::fflush(stdout);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    DropTargetWindow window;
    window.setGeometry(QString::fromLocal8Bit(argv[1]).toInt(), QString::fromLocal8Bit(argv[2]).toInt(), 300, 300);
    window.show();
    return QApplication::exec();
}
