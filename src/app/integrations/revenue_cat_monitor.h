#pragma once

// The RevenueCat projects and their 600-second refresh loop.

#include <QtCore/QList>
#include <QtCore/QString>

#include "core/feeds/revenue_project.h"

namespace quillmoor {

class RevenueCatMonitor {
public:
    const QList<RevenueProject>& projects() const { return m_projects; }
    void setProjects(QList<RevenueProject> projects) { m_projects = std::move(projects); }

    void start();
    void stop();
    bool running() const { return m_running; }

private:
    QList<RevenueProject> m_projects;
    bool m_running = false;
};

}  // namespace quillmoor
