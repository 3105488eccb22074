#pragma once

// Owner of the Focus module's timer; the crown, nudges and notice conditions read it.

#include <QtCore/QObject>

#include "core/productivity/focus_timer.h"

namespace quillmoor {

class FocusTimerController : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    const FocusTimer& timer() const { return m_timer; }
    void setTimer(FocusTimer timer);

Q_SIGNALS:
    void changed();

private:
    FocusTimer m_timer;
};

}  // namespace quillmoor
