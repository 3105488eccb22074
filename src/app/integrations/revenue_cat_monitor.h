#pragma once

// The RevenueCat projects and their 600-second refresh loop.

#include <QtCore/QList>
#include <QtCore/QString>

namespace quillmoor {

struct RevenueMetric {
    QString id;
    QString name;
    double value = 0;
    QString unit;
    QString period;
    bool operator==(const RevenueMetric&) const = default;
};

struct RevenueProject {
    QString name;
    QString currency;
    QList<RevenueMetric> metrics;
    bool operator==(const RevenueProject&) const = default;
};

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
