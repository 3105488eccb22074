#include "app/ui/committed_field.h"

#include <QtCore/QSignalBlocker>
#include <QtGui/QFocusEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QSpinBox>

namespace quillmoor::CommittedField {

namespace {

constexpr char kCommittedFieldGuardName[] = "quillmoor.committedField";

class CommittedFieldGuard : public QObject {
public:
    CommittedFieldGuard(QSpinBox* box, std::function<int()> stored) : QObject(box), m_box(box), m_stored(std::move(stored)) {
        setObjectName(QString::fromLatin1(kCommittedFieldGuardName));
        // Typing alone applies nothing; Return and the arrows do.
        box->setKeyboardTracking(false);
        box->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A box being destroyed is a QSpinBox no more: nothing to put back then.
        if (watched != m_box || !qobject_cast<QSpinBox*>(watched))
            return false;
        switch (event->type()) {
        case QEvent::FocusOut:
            // A context menu of the field takes the focus only for a moment.
            if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
                putBack();
            return false;
        case QEvent::Hide:
        case QEvent::Close:
            putBack();
            return false;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && edited()) {
                // The first Escape takes back the typing; the next one reaches the window.
                putBack();
                m_box->selectAll();
                return true;
            }
            return false;
        default:
            return false;
        }
    }

private:
    // The field's values stay below a thousand, so no group separator sets them apart.
    bool edited() const { return m_box->cleanText() != m_box->locale().toString(m_stored()); }

    // Setting the value clears what the box holds pending, so the box's own handling of
    // the focus loss or the hiding finds nothing to apply.
    void putBack() {
        const QSignalBlocker quiet(m_box);
        m_box->setValue(m_stored());
    }

    QSpinBox* m_box;
    std::function<int()> m_stored;
};

}  // namespace

void guard(QSpinBox* box, std::function<int()> stored) {
    new CommittedFieldGuard(box, std::move(stored));
}

bool guarded(const QSpinBox* box) {
    return box->findChild<QObject*>(QString::fromLatin1(kCommittedFieldGuardName), Qt::FindDirectChildrenOnly) != nullptr;
}

}  // namespace quillmoor::CommittedField
