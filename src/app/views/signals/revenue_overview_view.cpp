/*
 * Lists the revenue projects of a monitor under a total, each as a row that opens to metric tiles
 * and dashboard links. The constructor and the monitor's change signal both lead to rebuild, which
 * empties the body and fills it with one of three things: a connect button, the project rows, or a
 * single status line. Because rows are replaced on each rebuild, which ones are open is kept in
 * m_expanded by project id; a row reports each toggle there through its callback and gets the
 * value back when it is built again.
 */
#include "app/views/signals/revenue_overview_view.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>

#include "app/views/inbox/inbox_sections.h"
#include "app/controllers/signals/revenue_cat_monitor.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/retired_widgets.h"
#include "app/ui/plain_label.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/surfaces.h"
#include "core/signals/revenue_cat_signals.h"

namespace quillmoor {

namespace {

QString revenueText(const char* text) {
    //: The revenue overview of the Signals page (RevenueCat).
    return QCoreApplication::translate("Quillmoor", text);
}

// Figures are static text here; the theme's font as it stands.
QFont revenueDigitsFont(QuillmoorTheme::Font token) {
    return QuillmoorTheme::font(token);
}

// The project's first two metrics that are not MRR, "value name" joined by " · ".
QString revenueGlance(const RevenueProject& project) {
    // With MRR, Trials, Active and Revenue in that order, the line carries trials and active: MRR
    // is skipped and the loop ends at two parts. A project whose sole metric is MRR gives an empty
    // string.
    QStringList parts;
    for (const RevenueMetric& metric : project.metrics) {
        if (metric.isMRR())
            continue;
        parts << metric.formatted(project.currency) + u' ' + metric.name.toLower();
        if (parts.size() == 2)
            break;
    }
    return parts.join(QStringLiteral(" · "));
}

void openRevenueLink(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

// One project: a header that opens and closes the metric tiles, and its dashboard link.
class RevenueProjectRowView final : public QWidget {
public:
    // Builds all tiles and links at once, even for a closed row; opening and closing later only
    // changes visibility. The expanded flag must be initialized before the body runs, as
    // chevronSymbol reads it there.
    RevenueProjectRowView(const RevenueProject& project, bool expanded, std::function<void(bool)> toggled,
                          QWidget* parent)
        : QWidget(parent), m_project(project), m_expanded(expanded), m_toggled(std::move(toggled)) {
        setObjectName(QStringLiteral("revenueProject-") + project.id);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 8, 0, 8);
        layout->setSpacing(8);

        auto* header = new QHBoxLayout;
        header->setSpacing(12);
        // Chevron, names and headline figure are gathered in one widget that is handed to the
        // toggle button below, so the whole strip takes the click.
        auto* label = new QWidget;
        auto* labelLayout = new QHBoxLayout(label);
        labelLayout->setContentsMargins(0, 0, 0, 0);
        labelLayout->setSpacing(12);
        m_chevron = new SymbolView(chevronSymbol(), 12, QuillmoorTheme::tertiary(), label);
        m_chevron->setFixedWidth(24);
        labelLayout->addWidget(m_chevron);
        auto* names = new QVBoxLayout;
        names->setSpacing(2);
        QFont medium = QuillmoorTheme::font(QuillmoorTheme::Font::body);
        medium.setWeight(QFont::Medium);
        names->addWidget(plainLabel(project.name, medium, QuillmoorTheme::text(), label));
        // A project without metrics says so here, which sets it apart from one that has MRR alone
        // and shows an empty line.
        const QString glance = project.metrics.isEmpty() ? revenueText("Metrics unavailable") : revenueGlance(project);
        QLabel* glanceLabel =
            plainLabel(glance, revenueDigitsFont(QuillmoorTheme::Font::caption), QuillmoorTheme::secondary(), label);
        glanceLabel->setObjectName(QStringLiteral("revenueGlance"));
        names->addWidget(glanceLabel);
        labelLayout->addLayout(names);
        labelLayout->addStretch(1);
        labelLayout->addSpacing(8);
        // The headline may be a metric other than MRR, so the suffix is added only when it
        // applies. Without a headline the row has no figure.
        if (const std::optional<RevenueMetric> headline = project.headline()) {
            QString text = headline->formatted(project.currency);
            if (headline->isMRR())
                text += QStringLiteral(" MRR");
            QLabel* figure =
                plainLabel(text, revenueDigitsFont(QuillmoorTheme::Font::headline), QuillmoorTheme::text(), label);
            figure->setObjectName(QStringLiteral("revenueHeadline"));
            labelLayout->addWidget(figure);
        }
        m_toggle = QuillmoorButton::row(label, 8, this);
        m_toggle->setObjectName(QStringLiteral("revenueProjectToggle"));
        // The flag is read at the time of the click, so each click flips the current state.
        QObject::connect(m_toggle, &QAbstractButton::clicked, this, [this] { setExpanded(!m_expanded); });
        header->addWidget(m_toggle, 1);

        const QString openName = revenueText("Open %1 in RevenueCat").arg(project.name);
        QuillmoorButton* dashboard = QuillmoorButton::icon(QStringLiteral("arrow.up.right"), 28, this);
        dashboard->setToolTip(openName);
        dashboard->setAccessibleName(openName);
        // The address is worked out now and copied into the handler, which then does not depend on
        // the project passed in.
        const QUrl overview = RevenueCatSignals::dashboard(project.id, QStringLiteral("overview"));
        QObject::connect(dashboard, &QAbstractButton::clicked, this, [overview] { openRevenueLink(overview); });
        header->addWidget(dashboard);
        layout->addLayout(header);

        m_details = new QWidget(this);
        auto* details = new QVBoxLayout(m_details);
        // The left margin equals the chevron's width of 24 plus the spacing of 12, so the tiles
        // start in line with the project name inside the label.
        details->setContentsMargins(36, 0, 0, 0);
        details->setSpacing(8);
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(8);
        for (qsizetype i = 0; i < project.metrics.size(); ++i) {
            const RevenueMetric& metric = project.metrics[i];
            auto* tile = new QuillmoorSurface(14);
            auto* tileLayout = new QVBoxLayout(tile);
            tileLayout->setContentsMargins(8, 8, 8, 8);
            tileLayout->setSpacing(2);
            tileLayout->addWidget(plainLabel(metric.name, QuillmoorTheme::font(QuillmoorTheme::Font::caption),
                                             QuillmoorTheme::secondary(), tile));
            tileLayout->addWidget(plainLabel(metric.formatted(project.currency),
                                             revenueDigitsFont(QuillmoorTheme::Font::headline),
                                             QuillmoorTheme::text(), tile));
            // Only the period P28D is shown as a span; any other value, P0D included, reads "now".
            tileLayout->addWidget(plainLabel(metric.period == QLatin1StringView("P28D") ? QStringLiteral("28 days")
                                                                                        : QStringLiteral("now"),
                                             QuillmoorTheme::font(QuillmoorTheme::Font::caption),
                                             QuillmoorTheme::tertiary(), tile));
            QuillmoorButton* link = QuillmoorButton::row(tile, 8);
            link->setToolTip(revenueText("Open the %1 chart in RevenueCat").arg(metric.name));
            // Each tile links to its own metric's chart; the URL is copied into the handler
            // because the metric reference ends with this loop.
            const QUrl chart = project.url(metric);
            QObject::connect(link, &QAbstractButton::clicked, link, [chart] { openRevenueLink(chart); });
            // Fills the grid row by row, three to a row: index 4 lands in row 1, column 1.
            grid->addWidget(link, int(i / 3), int(i % 3));
        }
        // All three columns get the same stretch even if some are empty, so a single tile takes
        // about a third of the width and not all of it.
        for (int column = 0; column < 3; ++column) {
            grid->setColumnStretch(column, 1);
            grid->setColumnMinimumWidth(column, 10);
        }
        details->addLayout(grid);
        auto* links = new QHBoxLayout;
        links->setSpacing(12);
        // The first part is the title that is translated and shown; the second is the dashboard
        // path and stays untranslated.
        const std::pair<const char*, QString> targets[] = {
            {"Overview", QStringLiteral("overview")},
            {"Customers", QStringLiteral("customers")},
            {"Charts", QStringLiteral("charts/revenue")},
        };
        for (const auto& [title, path] : targets) {
            auto* button = new QuillmoorTextButton(revenueText(title), m_details);
            button->setFont(QuillmoorTheme::font(QuillmoorTheme::Font::caption));
            const QUrl url = RevenueCatSignals::dashboard(project.id, path);
            QObject::connect(button, &QAbstractButton::clicked, button, [url] { openRevenueLink(url); });
            links->addWidget(button);
        }
        links->addStretch(1);
        details->addLayout(links);
        layout->addWidget(m_details);
        // Must come after the chevron, toggle and details exist, as apply uses all three. Calling
        // it instead of setExpanded means that building a row does not report a toggle.
        apply();
    }

    // The row updates itself first and tells its owner last, so the callback finds it already in
    // its new state. An empty callback is allowed.
    void setExpanded(bool expanded) {
        m_expanded = expanded;
        apply();
        if (m_toggled)
            m_toggled(expanded);
    }

private:
    QString chevronSymbol() const {
        return m_expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
    }

    // The one place that brings chevron, spoken description and details into line with m_expanded;
    // change the flag without it and they drift apart.
    void apply() {
        m_chevron->setSymbol(chevronSymbol());
        m_toggle->setAccessibleDescription(m_expanded ? revenueText("Hide metrics") : revenueText("Show metrics"));
        m_details->setVisible(m_expanded);
    }

    RevenueProject m_project;
    bool m_expanded;
    std::function<void(bool)> m_toggled;
    SymbolView* m_chevron = nullptr;
    QuillmoorButton* m_toggle = nullptr;
    QWidget* m_details = nullptr;
};

}  // namespace

// The delegated constructor has already run its first rebuild before m_store is set. That works
// because the connect button reads m_store when clicked, not when built.
RevenueOverviewView::RevenueOverviewView(QuillmoorStore& store, QWidget* parent)
    : RevenueOverviewView(store.revenue(), parent) {
    m_store = &store;
}

RevenueOverviewView::RevenueOverviewView(RevenueCatMonitor& monitor, QWidget* parent)
    : QWidget(parent), m_monitor(monitor) {
    setObjectName(QStringLiteral("revenueOverview"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(new SymbolView(QStringLiteral("chart.line.uptrend.xyaxis"), 12, QuillmoorTheme::secondary(), this));
    header->addWidget(plainLabel(revenueText("Products"), QuillmoorTheme::font(QuillmoorTheme::Font::sectionLabel),
                                 QuillmoorTheme::secondary(), this));
    header->addStretch(1);
    // Created empty; rebuild decides whether there is a total to show.
    m_total = plainLabel(QString(), revenueDigitsFont(QuillmoorTheme::Font::headline), QuillmoorTheme::text(), this);
    m_total->setObjectName(QStringLiteral("revenueTotal"));
    header->addWidget(m_total);
    layout->addLayout(header);
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(0);
    layout->addLayout(m_body);
    connect(&m_monitor, &RevenueCatMonitor::changed, this, &RevenueOverviewView::rebuild);
    rebuild();
}

// Returns an empty string when there is no total, since rebuild clears the label as well as hiding
// it.
QString RevenueOverviewView::totalText() const {
    return m_total->text();
}

void RevenueOverviewView::rebuild() {
    // Without this, each change signal would add a second list below the first.
    retireLayoutItems(m_body);
    const QList<RevenueProject>& projects = m_monitor.projects();
    const std::optional<QString>& problem = m_monitor.problem();

    if (const auto total = RevenueCatSignals::totalMRR(projects)) {
        // The sum is wrapped in a temporary metric so that it is formatted by the same code as the
        // figures in the rows.
        const RevenueMetric sum{QStringLiteral("mrr"), QStringLiteral("MRR"), total->value, QStringLiteral("$"),
                                QStringLiteral("P0D"), std::nullopt};
        m_total->setText(revenueText("MRR ") + sum.formatted(total->currency));
        m_total->show();
    } else {
        // Cleared as well as hidden, so totalText does not return the figure of an earlier
        // rebuild.
        m_total->clear();
        m_total->hide();
    }

    // Builds the warning row but does not place it; each caller below adds it to the body at its
    // own position.
    const auto problemLabel = [&](const QString& text) {
        auto* row = new QWidget(this);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 8, 0, 0);
        rowLayout->setSpacing(6);
        rowLayout->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle"), 12, QuillmoorTheme::danger(), row),
                             0, Qt::AlignTop);
        QLabel* label = plainLabel(text, QuillmoorTheme::font(QuillmoorTheme::Font::caption), QuillmoorTheme::danger(), row);
        label->setWordWrap(true);
        label->setObjectName(QStringLiteral("revenueProblem"));
        rowLayout->addWidget(label, 1);
        return row;
    };

    // Rows that left the list start closed when they come back.
    QHash<QString, bool> expanded;
    // Keeps just the open ids that are still listed: with a and b open and the projects now a and
    // c, only a remains. An empty list forgets them all.
    for (const RevenueProject& project : projects)
        if (m_expanded.value(project.id))
            expanded.insert(project.id, true);
    // Has to be stored before the rows are created, because they take their starting state from
    // it.
    m_expanded = expanded;

    // Both conditions are needed: projects that are still listed are shown even if no key is left.
    if (m_monitor.keyCount() == 0 && projects.isEmpty()) {
        QuillmoorButton* connect =
            QuillmoorButton::action(revenueText("Connect RevenueCat to see revenue for each app"), false, false, this);
        connect->setSymbol(QStringLiteral("plus.circle"));
        connect->setObjectName(QStringLiteral("revenueConnect"));
        QObject::connect(connect, &QAbstractButton::clicked, this, [this] {
            if (m_store) {
                // The request is set before the callback, so it is already in place when
                // onSettings runs. The callback is optional and is tested first.
                m_store->setSignalsSettingsRequested(true);
                if (m_store->onSettings)
                    m_store->onSettings();
            }
            // Sent whether or not there is a store, so an owner that passed in just a monitor can
            // react to the click.
            Q_EMIT connectRequested();
        });
        m_body->addWidget(connect, 0, Qt::AlignLeft);
        // A key store that could not be read: the keys are not gone, say why.
        if (problem)
            m_body->addWidget(problemLabel(*problem));
        return;
    }
    if (!projects.isEmpty()) {
        for (qsizetype i = 0; i < projects.size(); ++i) {
            // Copied because the toggle handler outlives this pass and must not refer into the
            // monitor's list.
            const QString id = projects[i].id;
            m_body->addWidget(new RevenueProjectRowView(projects[i], m_expanded.value(id),
                                                        [this, id](bool open) { m_expanded.insert(id, open); }, this));
            // Puts a divider between rows but not after the last one. It compares ids, so it
            // counts on each project having its own.
            if (id != projects.last().id) {
                auto* divider = new QuillmoorDivider(this);
                divider->setObjectName(QStringLiteral("revenueDivider"));
                m_body->addWidget(divider);
            }
        }
        // A problem does not hide the projects already known; it is added below them.
        if (problem)
            m_body->addWidget(problemLabel(*problem));
        return;
    }
    // Reached only with at least one key and no projects: either the loading failed and the
    // problem says why, or nothing has arrived yet.
    QLabel* waiting = plainLabel(problem ? *problem : revenueText("Loading RevenueCat projects…"),
                                 QuillmoorTheme::font(QuillmoorTheme::Font::callout), QuillmoorTheme::secondary(), this);
    waiting->setWordWrap(true);
    waiting->setObjectName(QStringLiteral("revenueStatus"));
    m_body->addWidget(waiting);
}

}  // namespace quillmoor

#include "moc_revenue_overview_view.cpp"
