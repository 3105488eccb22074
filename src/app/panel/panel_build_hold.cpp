#include "app/panel/panel_build_hold.h"

#include <utility>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>

namespace quillmoor {
namespace {

struct Waiting {
    QPointer<QObject> owner;
    std::function<void()> refresh;
};

bool holding = false;

QList<Waiting>& waiting() {
    static QList<Waiting> parts;
    return parts;
}

}  // namespace

void PanelBuildHold::hold() {
    holding = true;
}

void PanelBuildHold::release() {
    holding = false;
    for (const Waiting& part : std::exchange(waiting(), {})) {
        if (part.owner)
            part.refresh();
    }
}

bool PanelBuildHold::held() {
    return holding;
}

bool PanelBuildHold::defer(QObject* owner, std::function<void()> refresh) {
    if (!holding)
        return false;
    for (const Waiting& part : waiting()) {
        if (part.owner == owner)
            return true;
    }
    waiting().append({owner, std::move(refresh)});
    return true;
}

}  // namespace quillmoor
