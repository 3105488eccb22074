// Another X11 application that drags: a window at the given place which, when the first
// button goes down on it, drags plain text or a file's URL and prints how the drag ended.
// It keeps running (the target reads the data from it) until it is ended.
//
//   drag_source_window <x> <y> --text <words> | --file <path>

#include <cstdio>

#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QDrag>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace {

class DragSourceWindow final : public QWidget {
public:
    explicit DragSourceWindow(QMimeData* (*make)(const QString&), QString value)
        : m_make(make), m_value(std::move(value)) {}

protected:
    void showEvent(QShowEvent*) override {
        QTimer::singleShot(0, this, [] {
            std::puts("ready");
            std::fflush(stdout);
        });
    }
    void mousePressEvent(QMouseEvent*) override {
        std::puts("pressed");
        std::fflush(stdout);
        auto* drag = new QDrag(this);
        drag->setMimeData(m_make(m_value));
        // Runs inside the drag's own loop: the drag is under way.
        QTimer::singleShot(0, drag, [] {
            std::puts("dragging");
            std::fflush(stdout);
        });
        const Qt::DropAction action = drag->exec(Qt::CopyAction);
        std::printf("dropped %d\n", int(action));
        std::fflush(stdout);
        // Still running: the target fetches the data from this process after the drop.
    }

private:
    QMimeData* (*m_make)(const QString&);
    QString m_value;
};

QMimeData* textData(const QString& text) {
    auto* mime = new QMimeData;
    mime->setText(text);
    return mime;
}

QMimeData* fileData(const QString& path) {
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(path)});
    return mime;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 5)
        return 2;
    const bool text = arguments[3] == QLatin1String("--text");
    DragSourceWindow window(text ? &textData : &fileData, arguments[4]);
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.setGeometry(arguments[1].toInt(), arguments[2].toInt(), 200, 120);
    window.show();
    return app.exec();
}
