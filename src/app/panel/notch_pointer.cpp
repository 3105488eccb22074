#include "app/panel/notch_pointer.h"

#include <optional>

#include <QtCore/QElapsedTimer>
#include <QtGui/QCursor>

#include "app/platform/x11_pointer_motion.h"

namespace quillmoor {

namespace {

class SystemPointer final : public NotchPointer {
public:
    SystemPointer() { m_clock.start(); }
    // The panel reads the pointer every second: a pointer that stood still since is
    // answered from the last read instead of a round trip to the X server.
    QPointF position() const override {
        if (m_last && !m_motion.moved())
            return *m_last;
        m_motion.listen();
        m_last = QCursor::pos();
        return *m_last;
    }
    double uptime() const override { return double(m_clock.nsecsElapsed()) / 1e9; }
    bool watchMotion(std::function<void()> moved) override {
        if (!moved) {
            m_motion.notify({});
            return false;
        }
        if (!m_last || m_motion.moved())
            return false;
        m_motion.notify(std::move(moved));
        return true;
    }

private:
    QElapsedTimer m_clock;
    mutable X11PointerMotion m_motion;
    mutable std::optional<QPointF> m_last;
};

}  // namespace

NotchPointer& NotchPointer::system() {
    static SystemPointer pointer;
    return pointer;
}

}  // namespace quillmoor
