#include "app/panel/session_detail_page.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/views/approvals/yolo_views.h"
#include "app/ui/continuous_corners.h"
#include "app/ui/curtain_views.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/plain_label.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/surfaces.h"
#include "app/ui/tabular_digits.h"
#include "core/sessions/agent.h"
#include "core/sessions/format.h"

namespace quillmoor {

namespace {

namespace T = QuillmoorTheme;

QString sessionDetailText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

QFont bodyMedium() {
    QFont font = T::font(T::Font::body);
    font.setWeight(QFont::Medium);
    return font;
}

QFont lifetimeFont() {
    QFont font(T::family());
    font.setPixelSize(22);
    font.setWeight(QFont::Light);
    return font;
}

// A count drawn with steady digits, left-aligned on its baseline.
class CountLabel : public QWidget {
public:
    CountLabel(const QString& text, const QFont& font, QWidget* parent) : QWidget(parent), m_text(text), m_font(font) {
        setAccessibleName(text);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(m_font);
        return {int(std::ceil(TabularDigits::width(m_font, m_text))), int(std::ceil(metrics.height()))};
    }
    int ascent() const { return int(std::ceil(QFontMetricsF(m_font).ascent())); }
    const QString& text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(T::text());
        TabularDigits::draw(painter, QPointF(0, QFontMetricsF(m_font).ascent()), m_font, m_text);
    }

private:
    QString m_text;
    QFont m_font;
};

QString openInName(Agent agent) {
    return agentName(agent);
}

// The session's automatic answers; left out for a session without any.
QWidget* autoApprovedList(const QList<AutoApprovalLog::Entry>& entries, QWidget* parent) {
    if (entries.isEmpty())
        return nullptr;
    return new AutoApprovedList(entries, parent);
}

}  // namespace

// ------------------------------------------------------------------ TokenCell

TokenCell::TokenCell(const QString& title, std::optional<qint64> value, QWidget* parent)
    : QWidget(parent), m_title(title), m_value(value) {
    setAccessibleName(m_title + QStringLiteral(", ") + valueText());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString TokenCell::valueText() const {
    return Format::tokens(m_value);
}

QSize TokenCell::sizeHint() const {
    const QFontMetricsF caption(T::font(T::Font::caption));
    const double width = caption.horizontalAdvance(m_title) + 12 + TabularDigits::width(bodyMedium(), valueText());
    const double height = std::max(caption.height(), QFontMetricsF(bodyMedium()).height());
    return {int(std::ceil(width)), int(std::ceil(height))};
}

void TokenCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont caption = T::font(T::Font::caption);
    const QFont value = bodyMedium();
    const double baseline = (height() + QFontMetricsF(value).ascent() - QFontMetricsF(value).descent()) / 2;
    painter.setFont(caption);
    painter.setPen(T::secondary());
    painter.drawText(QPointF(0, baseline), m_title);
    painter.setPen(T::text());
    const double width = TabularDigits::width(value, valueText());
    TabularDigits::draw(painter, QPointF(this->width() - width, baseline), value, valueText());
}

// ------------------------------------------------------------------ ContextBar

ContextBar::ContextBar(double fraction, const QColor& tone, const QString& value, QWidget* parent)
    : QWidget(parent), m_fraction(fraction), m_tone(tone) {
    setObjectName(QStringLiteral("contextBar"));
    //: Screen-reader label of the context bar on a session page.
    setAccessibleName(sessionDetailText("Reported request context"));
    setAccessibleDescription(value);
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

double ContextBar::fillWidth(double fraction, double trackWidth) {
    return std::max(std::clamp(fraction, 0.0, 1.0) * trackWidth, minimumFill);
}

void ContextBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track(rect());
    const double radius = track.height() / 2;
    painter.setBrush(T::white(1, 0.12));
    painter.drawPath(continuousRoundedRect(track, radius));
    painter.setBrush(m_tone);
    painter.drawPath(continuousRoundedRect(QRectF(0, 0, fillWidth(m_fraction, track.width()), track.height()), radius));
}

// ------------------------------------------------------------------ ThreadDetail

QColor ThreadDetail::contextTone(std::optional<double> percent) {
    if (!percent || *percent < 70)
        return T::withOpacity(T::text(), 0.75);
    if (*percent < 90)
        return T::accent();
    return T::stateError();
}

QString ThreadDetail::contextText(const CodexThread& thread) {
    if (!thread.contextTokens)
        //: Context figures of a session that reported none.
        return sessionDetailText("Not reported");
    if (!thread.contextWindow)
        //: Context figures of a session that reported its tokens but no window.
        return sessionDetailText("%1 tokens").arg(Format::tokens(thread.contextTokens));
    return Format::tokens(thread.contextTokens) + QStringLiteral(" / ") + Format::tokens(thread.contextWindow) +
           QStringLiteral(" · ") + Format::value(thread.contextPercent(), QStringLiteral("%"), 0);
}

double ThreadDetail::contextFraction(const CodexThread& thread) {
    const std::optional<double> percent = thread.contextPercent();
    return percent ? std::min(*percent / 100, 1.0) : 0.0;
}

QString ThreadDetail::detailLine(const CodexThread& thread, const Curtain& curtain) {
    QStringList parts;
    if (const std::optional<QString> place = curtain.text(thread.project, CurtainField::place).spoken();
        place && !place->isEmpty())
        parts.append(*place);
    if (thread.model && !thread.model->isEmpty())
        parts.append(*thread.model);
    return parts.join(QStringLiteral(" · "));
}

ThreadDetail::ThreadDetail(const CodexThread& thread, const std::optional<CodexThreadLink>& link, Actions actions,
                           const Curtain& curtain, const QList<AutoApprovalLog::Entry>& autoAnswered, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("threadDetail"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 12, 0, 0);
    page->setSpacing(20);
    const bool curtained = curtain.level != CurtainLevel::none;

    // Header.
    auto* header = new QVBoxLayout();
    header->setSpacing(4);
    m_title = plainLabel(curtain.title(thread.title, thread.kind()), T::font(T::Font::paneTitle), T::text(), this);
    m_title->setObjectName(QStringLiteral("threadTitle"));
    m_title->setWordWrap(true);
    m_title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    header->addWidget(m_title);
    if (curtained) {
        header->addWidget(new CurtainBar(Curtain::placeholder(), this), 0, Qt::AlignLeft);
    } else {
        QLabel* activity = plainLabel(thread.activity, T::font(T::Font::callout), T::secondary(), this);
        activity->setObjectName(QStringLiteral("threadActivity"));
        activity->setWordWrap(true);
        header->addWidget(activity);
    }
    m_detail = plainLabel(detailLine(thread, curtain), T::font(T::Font::caption), T::tertiary(), this);
    m_detail->setObjectName(QStringLiteral("threadDetailLine"));
    header->addWidget(m_detail);
    page->addLayout(header);

    // Token card.
    auto* card = new QuillmoorSurface(14, this);
    card->setObjectName(QStringLiteral("tokenUsage"));
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(16, 16, 16, 16);
    cardLayout->setSpacing(16);
    const std::optional<TokenUsage>& usage = thread.usage;
    auto count = [&usage](qint64 TokenUsage::*field) -> std::optional<qint64> {
        return usage ? std::optional<qint64>((*usage).*field) : std::nullopt;
    };
    auto* lifetime = new QHBoxLayout();
    lifetime->setSpacing(8);
    auto* total = new CountLabel(Format::tokens(count(&TokenUsage::totalTokens)), lifetimeFont(), card);
    total->setObjectName(QStringLiteral("lifetimeTokens"));
    //: Beside the lifetime token count on a session page.
    QLabel* lifetimeLabel = plainLabel(sessionDetailText("lifetime tokens"), T::font(T::Font::caption), T::secondary(), card);
    // First text baselines line up: the caption moves down by the ascent difference.
    const int drop = total->ascent() - int(std::ceil(QFontMetricsF(T::font(T::Font::caption)).ascent()));
    lifetimeLabel->setContentsMargins(0, std::max(drop, 0), 0, 0);
    lifetime->addWidget(total, 0, Qt::AlignTop);
    lifetime->addWidget(lifetimeLabel, 0, Qt::AlignTop);
    lifetime->addStretch(1);
    cardLayout->addLayout(lifetime);
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(12);
    //: Token counts on a session page.
    grid->addWidget(new TokenCell(sessionDetailText("Input"), count(&TokenUsage::inputTokens), card), 0, 0);
    grid->addWidget(new TokenCell(sessionDetailText("Output"), count(&TokenUsage::outputTokens), card), 0, 1);
    grid->addWidget(new TokenCell(sessionDetailText("Cached input"), count(&TokenUsage::cachedInputTokens), card), 1, 0);
    grid->addWidget(new TokenCell(sessionDetailText("Reasoning output"), count(&TokenUsage::reasoningOutputTokens), card), 1,
                    1);
    cardLayout->addLayout(grid);
    cardLayout->addWidget(plainLabel(sessionDetailText("Includes cached input and reasoning output."),
                                    T::font(T::Font::caption), T::tertiary(), card));
    page->addWidget(card);

    // Context.
    auto* context = new QVBoxLayout();
    context->setSpacing(8);
    auto* contextRow = new QHBoxLayout();
    contextRow->addWidget(plainLabel(sessionDetailText("Context estimate"), T::font(T::Font::headline), T::text(), this));
    contextRow->addStretch(1);
    const QString figures = contextText(thread);
    m_context = plainLabel(figures, T::font(T::Font::caption), T::secondary(), this);
    m_context->setObjectName(QStringLiteral("contextText"));
    contextRow->addWidget(m_context);
    context->addLayout(contextRow);
    m_bar = new ContextBar(contextFraction(thread), contextTone(thread.contextPercent()), figures, this);
    context->addWidget(m_bar);
    context->addWidget(
        plainLabel(sessionDetailText("Context for the latest request."), T::font(T::Font::caption), T::tertiary(), this));
    page->addLayout(context);

    if (QWidget* answered = autoApprovedList(autoAnswered, this))
        page->addWidget(answered);

    // Actions.
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    auto add = [&](const QString& text, const QString& symbol, bool prominent, std::function<void()> action,
                   const char* name) {
        QuillmoorButton* button = QuillmoorButton::action(text, prominent, false, this);
        button->setSymbol(symbol);
        button->setObjectName(QString::fromLatin1(name));
        connect(button, &QAbstractButton::clicked, this, [action = std::move(action)] {
            if (action)
                action();
        });
        row->addWidget(button);
        m_buttons.append(button);
    };
    const CodexThreadLink::Resume* resume = link ? link->resume() : nullptr;
    if (resume) {
        //: Session page button of a remote Codex session.
        add(sessionDetailText("Copy Resume Command"), QStringLiteral("doc.on.doc"), true, actions.onOpen, "copyResume");
        if (resume->terminal) {
            const QString alias = curtained ? Curtain::placeholder() : resume->alias;
            //: Session page button; %1 is the remote machine's SSH alias.
            add(sessionDetailText("Open Terminal on %1").arg(alias), QStringLiteral("terminal"), false, actions.onTerminal,
                "openTerminal");
        }
    } else {
        //: Session page button; %1 is the agent's app: Codex, Claude or OpenCode.
        add(sessionDetailText("Open in %1").arg(openInName(thread.kind())), QStringLiteral("arrow.up.right"), true,
            actions.onOpen, "openIn");
    }
    if (thread.kind() == Agent::codex)
        add(sessionDetailText("Voice follow-up"), QStringLiteral("mic"), false, actions.onVoice, "voiceFollowUp");
    row->addStretch(1);
    page->addLayout(row);
    page->addStretch(1);
}

}  // namespace quillmoor

#include "moc_session_detail_page.cpp"
