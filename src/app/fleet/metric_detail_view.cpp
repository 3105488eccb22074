#include "app/fleet/metric_detail_view.h"

#include <algorithm>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/store/quillmoor_detail.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/module_chrome.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/surfaces.h"
#include "app/ui/plain_label.h"
#include "app/ui/quillmoor_theme.h"
#include "core/sessions/format.h"

namespace quillmoor {

namespace {

namespace T = QuillmoorTheme;

QString viewText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

QFont figureFont(int pixels, QFont::Weight weight) {
    QFont font(T::family());
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QString subtitle(QuillmoorMetric metric) {
    switch (metric) {
    case QuillmoorMetric::cpu:
        //: Subtitle of the CPU page.
        return viewText("Machine utilization and the processes using it.");
    case QuillmoorMetric::memory:
        //: Subtitle of the memory page.
        return viewText("Memory use and the largest current processes.");
    case QuillmoorMetric::tokens:
        //: Subtitle of the tokens page.
        return viewText("Newly observed token use across your recent chats.");
    case QuillmoorMetric::temperature:
        //: Subtitle of the temperature page.
        return viewText("The main CPU temperature.");
    }
    return {};
}

QString headline(const std::optional<Snapshot>& snapshot, QuillmoorMetric metric) {
    switch (metric) {
    case QuillmoorMetric::cpu:
        return Format::value(snapshot ? snapshot->system.cpuPercent : std::nullopt, QStringLiteral("%"), 0);
    case QuillmoorMetric::memory: {
        std::optional<double> used;
        if (snapshot && snapshot->system.memoryUsedBytes)
            used = *snapshot->system.memoryUsedBytes / 1073741824.0;
        return Format::value(used, QString(), 1) + QStringLiteral(" GB");
    }
    case QuillmoorMetric::tokens:
        if (snapshot && snapshot->codex.usageKnownThreads >= 1)
            return Format::tokens(snapshot->codex.totalTokens);
        return Format::tokens(std::nullopt);
    case QuillmoorMetric::temperature:
        return Format::value(snapshot ? snapshot->system.cpuCelsius : std::nullopt, QStringLiteral("°C"), 0);
    }
    return {};
}

QColor statusColor(ThreadState state) {
    switch (state) {
    case ThreadState::working:
        return T::stateWorking();
    case ThreadState::waiting:
        return T::stateNeedsYou();
    case ThreadState::completed:
        return T::stateFinished();
    case ThreadState::failed:
        return T::stateError();
    case ThreadState::stopped:
    case ThreadState::unknown:
        break;
    }
    return T::secondary();
}

// A session of the tokens page: title and status word, its lifetime tokens, a chevron.
QuillmoorButton* sessionRow(const CodexThread& thread, QWidget* parent) {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(12);
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    QLabel* title = plainLabel(thread.title, T::font(T::Font::body), T::text(), content);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    names->addWidget(title);
    const ThreadState state = thread.state();
    names->addWidget(plainLabel(QCoreApplication::translate("QuillmoorCore", qPrintable(threadStateLabel(state))),
                           T::font(T::Font::caption), statusColor(state), content));
    row->addLayout(names, 1);
    row->addWidget(plainLabel(Format::tokens(thread.usage ? std::optional(thread.usage->totalTokens) : std::nullopt),
                         figureFont(13, QFont::Medium), T::text(), content));
    auto* chevron = new SymbolView(QStringLiteral("chevron.right"), T::pixelSize(T::Font::caption), T::secondary(),
                                   content);
    row->addWidget(chevron, 0, Qt::AlignVCenter);
    auto* button = QuillmoorButton::row(content, 8, parent);
    button->setObjectName(QStringLiteral("metricSession"));
    button->setAccessibleName(thread.title);
    return button;
}

}  // namespace

QList<CodexThread> MetricDetailView::sessionsByTokens(const QList<CodexThread>& threads) {
    QList<CodexThread> sorted = threads;
    std::stable_sort(sorted.begin(), sorted.end(), [](const CodexThread& a, const CodexThread& b) {
        const qint64 left = a.usage ? a.usage->totalTokens : 0;
        const qint64 right = b.usage ? b.usage->totalTokens : 0;
        return left > right;
    });
    return sorted;
}

MetricDetailView::MetricDetailView(QuillmoorStore& store, QuillmoorMetric metric, QWidget* parent)
    : QWidget(parent), m_store(store), m_metric(metric) {
    setObjectName(QStringLiteral("metricDetail"));
    const std::optional<Snapshot>& snapshot = m_store.snapshot();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);

    auto* heading = new QVBoxLayout;
    heading->setSpacing(4);
    heading->addWidget(plainLabel(QuillmoorDetail::metric(metric).title(), T::font(T::Font::paneTitle), T::text(), this));
    QLabel* about = plainLabel(subtitle(metric), T::font(T::Font::callout), T::secondary(), this);
    about->setWordWrap(true);
    heading->addWidget(about);
    column->addLayout(heading);

    auto* reading = new QHBoxLayout;
    reading->setSpacing(8);
    reading->addWidget(plainLabel(headline(snapshot, metric), figureFont(22, QFont::Light), T::text(), this), 0,
                       Qt::AlignBaseline);
    reading->addWidget(plainLabel(metric == QuillmoorMetric::tokens ? viewText("reported lifetime usage")
                                                                 : viewText("latest reading"),
                             T::font(T::Font::callout), T::secondary(), this),
                       0, Qt::AlignBaseline);
    reading->addStretch(1);
    column->addLayout(reading);

    if (metric == QuillmoorMetric::tokens) {
        const QList<CodexThread> threads = sessionsByTokens(snapshot ? snapshot->codex.threads : QList<CodexThread>{});
        if (!threads.isEmpty()) {
            auto* list = new QVBoxLayout;
            list->setSpacing(0);
            //: Section of the tokens page that lists sessions.
            list->addWidget(new ModuleSectionLabel(viewText("Chats reporting usage"), std::nullopt, nullptr, this));
            for (qsizetype i = 0; i < std::min(threads.size(), rowLimit); ++i) {
                QuillmoorButton* row = sessionRow(threads.at(i), this);
                // The session's page opens over this one, so Back returns here.
                connect(row, &QAbstractButton::clicked, this, [this, id = threads.at(i).id] {
                    m_store.showDetail(QuillmoorDetail::thread(id), m_store.detail());
                });
                list->addWidget(rowButtonSlot(row));
            }
            column->addLayout(list);
        }
        QLabel* note = plainLabel(viewText("Session rows show reported lifetime usage. The graph shows newly observed "
                                      "tokens; cached input and reasoning are already included."),
                             T::font(T::Font::callout), T::secondary(), this);
        note->setWordWrap(true);
        column->addWidget(note);
    }
    column->addStretch(1);
}

}  // namespace quillmoor
