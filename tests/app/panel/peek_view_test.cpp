/*
 * Checks the peek widget without showing a window: which rows it lists, what it speaks, and how
 * Allow and Deny respond. A test puts an inbox, and perhaps a waiting request, into Fixture,
 * builds the view on Fixture::sources() and calls refresh() before reading anything. Time comes
 * from the same sources, so moving the uptime field stands in for waiting. Clicks travel as
 * synthetic mouse events or button presses, and their outcome is read from Fixture's decided list
 * and opened counter.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>

#include "app/panel/peek_view.h"
#include "core/approvals/approval_detail.h"
#include "support/review_folder.h"

using namespace quillmoor;

namespace {

constexpr char kRequestID[] = "0123456789abcdef0123456789abcdef";

InboxItem row(const QString& id, InboxItem::Section section, const QString& title) {
    InboxItem item;
    item.id = id;
    item.section = section;
    item.title = title;
    // Derived from the title, so an expectation can tell which field a label was taken from:
    // "Needs" gives "detail of Needs".
    item.detail = QStringLiteral("detail of ") + title;
    item.agent = Agent::claude;
    item.at = 1'700'000'000;
    return item;
}

PendingApproval request(PendingApproval::Kind kind) {
    PendingApproval::Parts parts;
    parts.id = QString::fromLatin1(kRequestID);
    parts.kind = kind;
    // Must equal the id of the inbox row, because Fixture's approval source finds a request by its
    // session id.
    parts.sessionId = QStringLiteral("a");
    parts.toolName = QStringLiteral("Bash");
    parts.summary = QStringLiteral("rm -rf build");
    parts.createdAt = 1'700'000'000;
    // Ten minutes after creation. Fixture's wall clock stands one minute after creation, so 540 s
    // remain and the request has not expired.
    parts.expiresAt = 1'700'000'600;
    if (kind == PendingApproval::Kind::permission) {
        ApprovalDetail detail;
        detail.command = QStringLiteral("rm -rf build");
        parts.detail = detail;
    }
    if (kind == PendingApproval::Kind::question) {
        ApprovalQuestion question;
        question.question = QStringLiteral("Which branch?");
        parts.questions = QList<ApprovalQuestion>{question};
    }
    return PendingApproval(parts);
}

// The state behind a view, and the record of what the view did with it. The callbacks from
// sources() hold a pointer to this object, so it has to stay in place and outlive the view;
// declaring it first in a test ensures that.
struct Fixture {
    Inbox inbox;
    std::optional<PendingApproval> waiting;
    double uptime = 50;
    int opened = 0;
    QList<ApprovalDecision::Choice> decided;

    PeekView::Sources sources() {
        PeekView::Sources s;
        s.inbox = [this] { return inbox; };
        s.approval = [this](const QString& id, Agent) -> std::optional<PendingApproval> {
            // The agent is ignored here. A row whose id differs from the request's session gets
            // nothing, as does any row while no request is set.
            if (waiting && waiting->sessionId == id)
                return waiting;
            return std::nullopt;
        };
        s.decide = [this](const PendingApproval&, ApprovalDecision::Choice choice) { decided.append(choice); };
        s.open = [this] { ++opened; };
        s.uptime = [this] { return uptime; };
        s.now = [] { return 1'700'000'060.0; };
        return s;
    }
};

// Sends a press and a release at a point in the view's own coordinates. sendEvent delivers at
// once, so the fixture can be checked as soon as this returns.
void click(PeekView& view, QPointF at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, view.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&view, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, view.mapToGlobal(at), Qt::LeftButton, {}, {});
    QCoreApplication::sendEvent(&view, &release);
}

}  // namespace

TEST(PeekViewTest, FiveRowsListTwoAndCountTheRest) {
    Fixture f;
    using S = InboxItem::Section;
    f.inbox = Inbox({row(QStringLiteral("a"), S::needsYou, QStringLiteral("Needs"))}, {row(QStringLiteral("b"), S::failed, QStringLiteral("Broken"))},
                    {row(QStringLiteral("c"), S::finished, QStringLiteral("Done 1")), row(QStringLiteral("d"), S::finished, QStringLiteral("Done 2"))}, {row(QStringLiteral("e"), S::working, QStringLiteral("Busy"))});
    PeekView view(f.sources());
    view.resize(440, 92);
    view.refresh();
    // Two of the five sessions get rows, which leaves 5 - 2 = 3 for the overflow text, while the
    // spoken label counts all five.
    ASSERT_EQ(view.rows().size(), 2);
    EXPECT_EQ(view.rows().at(0).item.id, QStringLiteral("a"));
    EXPECT_EQ(view.rows().at(1).item.id, QStringLiteral("b"));
    EXPECT_EQ(view.overflowText(), QStringLiteral("+3 more · click to open"));
    EXPECT_EQ(view.accessibleLabel(), QStringLiteral("Peek: 5 sessions"));
    // A needs-you row without a waiting request: its own detail as the label, no detail.
    EXPECT_EQ(view.rows().at(0).label, QStringLiteral("detail of Needs"));
    EXPECT_TRUE(view.rows().at(0).detail.isEmpty());
    EXPECT_TRUE(view.denyRect(0).isEmpty());
    EXPECT_EQ(view.rows().at(1).label, QStringLiteral("failed"));

    // Twice the logical size at a pixel ratio of 2, so 880 by 184 pixels. The picture is kept for
    // looking at; no expectation reads it.
    QImage image(QSize(440, 92) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::black);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    image.save(quillmoor::testing::reviewFolder(QStringLiteral("notch-renders")) + QStringLiteral("/peek-five.png"));
}

TEST(PeekViewTest, EmptyInboxListsNothing) {
    Fixture f;
    PeekView view(f.sources());
    view.refresh();
    EXPECT_TRUE(view.rows().isEmpty());
    EXPECT_TRUE(view.overflowText().isEmpty());
    EXPECT_EQ(view.accessibleLabel(), QStringLiteral("Peek: 0 sessions"));
}

TEST(PeekViewTest, OneSessionIsSpokenInTheSingular) {
    Fixture f;
    using S = InboxItem::Section;
    f.inbox = Inbox({}, {}, {row(QStringLiteral("a"), S::finished, QStringLiteral("Done"))}, {});
    PeekView view(f.sources());
    view.refresh();
    EXPECT_EQ(view.accessibleLabel(), QStringLiteral("Peek: 1 session"));
}

TEST(PeekViewTest, AnswersAreArmedOnlyAfterTheGuardInterval) {
    Fixture f;
    f.inbox = Inbox({row(QStringLiteral("a"), InboxItem::Section::needsYou, QStringLiteral("Needs"))}, {}, {}, {});
    f.waiting = request(PendingApproval::Kind::permission);
    ASSERT_TRUE(f.waiting->isValid());
    PeekView view(f.sources());
    view.resize(440, 92);
    view.refresh();
    EXPECT_EQ(view.rows().at(0).label, QStringLiteral("Bash"));
    EXPECT_EQ(view.rows().at(0).detail, QStringLiteral("rm -rf build"));
    ASSERT_FALSE(view.allowRect(0).isEmpty());
    // Enabled already at uptime 50: the guard interval shows only in how a click is handled, not
    // in this flag.
    ASSERT_TRUE(view.allowEnabled(0));
    // Within 0.4 s of being shown, Allow does nothing and does not open the panel.
    f.uptime = 50.39;
    click(view, view.allowRect(0).center());
    EXPECT_TRUE(f.decided.isEmpty());
    EXPECT_EQ(f.opened, 0);
    // Exactly 0.4 s after the first refresh, and the bound is inclusive. If the refresh below
    // restarted the interval, the click after it would be ignored.
    f.uptime = 50.4;
    view.refresh();  // a redraw keeps the first-shown time
    click(view, view.allowRect(0).center());
    ASSERT_EQ(f.decided.size(), 1);
    EXPECT_EQ(f.decided.at(0), ApprovalDecision::Choice::allow);
    // The fixture only records a decision and leaves the request waiting, so the same row can be
    // answered a second time.
    click(view, view.denyRect(0).center());
    EXPECT_EQ(f.decided.last(), ApprovalDecision::Choice::deny);
    // A click outside the buttons opens the panel.
    click(view, QPointF(20, 10));
    EXPECT_EQ(f.opened, 1);
}

TEST(PeekViewTest, AQuestionKeepsAllowDisabled) {
    Fixture f;
    f.inbox = Inbox({row(QStringLiteral("a"), InboxItem::Section::needsYou, QStringLiteral("Needs"))}, {}, {}, {});
    f.waiting = request(PendingApproval::Kind::question);
    PeekView view(f.sources());
    view.resize(440, 92);
    view.refresh();
    ASSERT_FALSE(view.allowRect(0).isEmpty());
    EXPECT_FALSE(view.allowEnabled(0));
    // Ten seconds after the row was shown, so the guard interval can no longer be what stops
    // Allow.
    f.uptime = 60;
    click(view, view.allowRect(0).center());
    EXPECT_TRUE(f.decided.isEmpty());
    click(view, view.denyRect(0).center());
    // Comparing the whole list also proves that the click on Allow added nothing.
    EXPECT_EQ(f.decided, QList<ApprovalDecision::Choice>{ApprovalDecision::Choice::deny});
}

TEST(PeekViewTest, AnswerButtonsSpeakTheirKeysAndAreArmedLikeClicks) {
    Fixture f;
    f.inbox = Inbox({row(QStringLiteral("a"), InboxItem::Section::needsYou, QStringLiteral("Needs"))}, {}, {}, {});
    f.waiting = request(PendingApproval::Kind::question);
    PeekView view(f.sources());
    view.resize(440, 92);
    view.refresh();
    const QList<QAbstractButton*> buttons = view.accessibleButtons();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons.at(0)->accessibleName(), QStringLiteral("Deny"));
    EXPECT_EQ(buttons.at(0)->accessibleDescription(), PeekView::keyHint(false));
    EXPECT_EQ(buttons.at(1)->accessibleName(), QStringLiteral("Allow"));
    EXPECT_EQ(buttons.at(1)->accessibleDescription(), QStringLiteral("Control-Return"));
    // Widget geometry is in whole pixels, so the drawn rectangle is first widened to the smallest
    // integer rectangle containing it.
    EXPECT_EQ(QRectF(buttons.at(1)->geometry()), view.allowRect(0).toAlignedRect());
    EXPECT_FALSE(buttons.at(1)->isEnabled()) << "a question cannot be allowed from the peek";
    // A screen reader's press waits out the guard interval like a click.
    buttons.at(0)->click();
    EXPECT_TRUE(f.decided.isEmpty());
    f.uptime = 60;
    buttons.at(0)->click();
    // One entry, not two: the press made too early was dropped, not kept for later.
    ASSERT_EQ(f.decided.size(), 1);
    EXPECT_EQ(f.decided.at(0), ApprovalDecision::Choice::deny);
}
