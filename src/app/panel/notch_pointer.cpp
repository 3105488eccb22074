#include "app/panel/notch_pointer.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QCursor>

namespace quillmoor {

namespace {

class SystemPointer final : public NotchPointer {
public:
    SystemPointer() { m_clock.start(); }
    QPointF position() const override { return QCursor::pos(); }
    double uptime() const override { return double(m_clock.nsecsElapsed()) / 1e9; }

private:
    QElapsedTimer m_clock;
};

}  // namespace

NotchPointer& NotchPointer::system() {
    static SystemPointer pointer;
    return pointer;
}

}  // namespace quillmoor
