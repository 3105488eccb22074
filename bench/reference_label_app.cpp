// The reference for the app's start-up and idle figures: the smallest Qt widgets program
// that shows a window, a label in it, started and measured the same way as the app
// (bench/start_time.sh, bench/idle_cpu.sh).

#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Quillmoor reference"));
    label.resize(320, 80);
    label.show();
    return app.exec();
}
