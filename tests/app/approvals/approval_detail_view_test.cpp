/*
 * Builds the approval views in an on-screen host and checks what they show for given requests.
 * Helpers make `ApprovalDetail` and `PendingApproval` values, `Host` attaches a `ViewContext` and
 * lays a view out, and the tests then read sizes, texts and accessible names back from the live
 * widgets. Clicks and curtain changes are followed by a round of event processing before the view
 * is read again. Many tests also save a picture through `renderDetail`. The layout direction and
 * the default locale are process-wide, so the tests that change them set them again at their end.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QVBoxLayout>

#include "app/views/approvals/approval_command_view.h"
#include "app/views/approvals/approval_detail_view.h"
#include "app/views/approvals/approval_diff_view.h"
#include "app/views/approvals/approval_plan_view.h"
#include "app/views/approvals/approval_view_parts.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/views/approvals/approval_flag_reasons.h"
#include "app/ui/curtain_views.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/view_environment.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// The height limit handed to the views under test. Commands scroll at exactly this height, while
// expanded diffs and plans add their own `scrollExtra` to it.
constexpr int kMaxHeight = 150;

// Fills the slots a command uses: its text, its folder and the shortened flag. The file path, the
// diff lines and the three line counts stay empty or zero, so the views have nothing of a diff to
// show.
ApprovalDetail commandDetail(const QString& command, ApprovalDetail::Kind kind = ApprovalDetail::Kind::command,
                             std::optional<QString> cwd = std::nullopt, bool truncated = false) {
    return ApprovalDetail(kind, command, std::move(cwd), std::nullopt, {}, 0, 0, 0, truncated, false, false);
}

// Requests built here share one fixed id, so two of them count as the same request wherever views
// are matched by id. Passing `std::nullopt` as the detail makes a request that has its summary
// text alone to show.
PendingApproval detailRequest(std::optional<ApprovalDetail> detail, PendingApproval::Kind kind = PendingApproval::Kind::permission,
                        const QString& summary = u"Run a command"_s) {
    PendingApproval::Parts parts;
    parts.id = u"0123456789abcdef0123456789abcdef"_s;
    parts.kind = kind;
    parts.agent = u"claude"_s;
    parts.project = u"billing"_s;
    parts.toolName = u"Bash"_s;
    parts.summary = summary;
    parts.detail = std::move(detail);
    return PendingApproval(std::move(parts));
}

// Renders `widget` at `ratio` into a PNG under the temp folder, for looking at.
QImage renderDetail(QWidget& widget, qreal ratio, const QString& name) {
    // A widget that was never shown may not have its style applied yet, and polishing can change
    // fonts and so the picture.
    widget.ensurePolished();
    // The image is sized in device pixels and then told its ratio, so painting in logical
    // coordinates fills it. A widget 360 by 100 at ratio 2 gives 720 by 200 pixels.
    QImage image((widget.size() * ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QuillmoorTheme::canvas());
    widget.render(&image);
    const QString folder = QDir::temp().filePath(u"quillmoor-approval-views"_s);
    // The results of making the folder and of saving are ignored, so an unwritable temp folder
    // fails no test. A name used again, as in the loops below, overwrites the earlier picture.
    QDir().mkpath(folder);
    image.save(QDir(folder).filePath(u"%1@%2x.png"_s.arg(name).arg(ratio)));
    return image;
}

// A shown, laid-out host of `width` for one view.
struct Host {
    // `root` owns the layout and, through it, the views given to `add`, which become its children.
    // They die with the host, so a test must not delete them or keep their pointers beyond it.
    QWidget root;
    ViewContext context;
    explicit Host(int width = 360) {
        // Attached before a view is added, so the view finds its context as soon as it joins
        // `root`.
        ViewContext::attach(&root, &context);
        auto* layout = new QVBoxLayout(&root);
        layout->setContentsMargins(12, 12, 12, 12);
        root.resize(width, 100);
    }
    template <typename View>
    View* add(View* view) {
        root.layout()->addWidget(view);
        // Showing and running events first polishes the view and activates its layout, so that the
        // size hints read next are real. The resize keeps the width `adjustSize` left and takes
        // the hinted height, and the second round of events delivers that size to the children
        // before a test measures them.
        root.show();
        QApplication::processEvents();
        root.adjustSize();
        root.resize(root.width(), root.sizeHint().height());
        QApplication::processEvents();
        return view;
    }
};

// Tells whether the one character at `position` is underlined in any style. `position` must be
// below the number of characters, or the cursor cannot be moved past it.
bool underlinedAt(QTextDocument* document, int position) {
    QTextCursor cursor(document);
    cursor.setPosition(position);
    cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
    // `charFormat` describes the character before the cursor, which is why the cursor went to
    // `position + 1`: for position 0 it stands at 1 and reads the first character. The style is
    // tested as well as the flag, because `fontUnderline` reports the single style and would miss
    // a wavy one.
    const QTextCharFormat format = cursor.charFormat();
    return format.fontUnderline() || format.underlineStyle() != QTextCharFormat::NoUnderline;
}

// A command is long by its content, not by its measured height: more than 480 graphemes, or more
// than 7 line feeds. The static `isLong` and the widget it leads to are checked for the same text,
// so the two cannot drift apart.
TEST(ApprovalCommandView, LongCommandsScrollAtExactlyMaxHeight) {
    struct Case {
        QString command;
        bool isLong;
    };
    // Both limits are tried on each side. An accent that combines with its letter adds no
    // grapheme, so 960 units still count as 480. Letters a to h hold 7 line feeds and stay short,
    // and the letter i brings the eighth. A CRLF pair counts through its line feed, while a lone
    // carriage return counts for nothing.
    const QList<Case> cases{
        {QString(480, u'a'), false},
        {QString(481, u'a'), true},
        {QString(480, u'e') + QString(480, QChar(0x0301)), false},  // 480 graphemes, 960 units
        {u"a\nb\nc\nd\ne\nf\ng\nh"_s, false},                      // 7 line feeds
        {u"a\nb\nc\nd\ne\nf\ng\nh\ni"_s, true},                    // 8 line feeds
        {u"a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\ni"_s, true},
        {u"a\rb\rc\rd\re\rf\rg\rh\ri"_s, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ApprovalCommandView::isLong(c.command), c.isLong) << c.command.left(20).toStdString();
        Host host;
        auto* view = host.add(new ApprovalCommandView(commandDetail(c.command), kMaxHeight));
        // A long command gets a fixed height and a bar that is always there. A short one has no
        // bar, so a scroll range of 0 is the proof that no text is cut off out of reach.
        if (c.isLong) {
            EXPECT_EQ(view->textView()->height(), kMaxHeight);
            EXPECT_EQ(view->textView()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        } else {
            EXPECT_EQ(view->textView()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
            EXPECT_EQ(view->textView()->verticalScrollBar()->maximum(), 0) << "grows to its full height";
        }
    }
}

// 300 characters without a line feed are under both limits, so the command is short, yet in a
// narrow host it wraps to more than `kMaxHeight`. The height limit must not be applied here, since
// a short command has no scroll bar to reach the rest.
TEST(ApprovalCommandView, AShortCommandThatWrapsGrowsInsteadOfScrolling) {
    Host host(200);
    auto* view = host.add(new ApprovalCommandView(commandDetail(QString(300, u'x')), kMaxHeight));
    EXPECT_FALSE(view->isLong());
    EXPECT_GT(view->textView()->height(), kMaxHeight);
    EXPECT_EQ(view->textView()->verticalScrollBar()->maximum(), 0);
    renderDetail(host.root, 1, u"command-wrapping"_s);
}

TEST(ApprovalCommandView, UnderlinesExactlyTheFlaggedWords) {
    const QString command = u"sudo whoami; echo done"_s;
    const ApprovalDetail detail = commandDetail(command);
    // Asserted because `first()` on an empty list is undefined. The test depends on the flagging
    // rules finding something in this command.
    ASSERT_FALSE(detail.flags.underlined().isEmpty());
    const ShellRange range = detail.flags.underlined().first();
    Host host;
    auto* view = host.add(new ApprovalCommandView(detail, kMaxHeight));
    QTextDocument* document = view->textView()->document();
    // The range is half open: `start` is underlined and `end` is not. Every character is compared,
    // so an underline running on into the `;` fails as surely as a missing one. With the first
    // range alone compared, the command must have no flagged words outside it.
    for (int i = 0; i < command.size(); ++i)
        EXPECT_EQ(underlinedAt(document, i), i >= range.start && i < range.end) << i;
    QTextCursor cursor(document);
    // One past the start, because the cursor reads the format of the character before it.
    cursor.setPosition(int(range.start) + 1);
    EXPECT_EQ(cursor.charFormat().underlineColor(), QuillmoorTheme::accent());
    EXPECT_EQ(cursor.charFormat().underlineStyle(), QTextCharFormat::SingleUnderline);
    EXPECT_EQ(view->box()->accessibleName(), detail.spokenText());
    const QImage one = renderDetail(host.root, 1, u"command-flagged"_s);
    const QImage two = renderDetail(host.root, 2, u"command-flagged"_s);
    // Doubling the ratio must double the pixels while the widget keeps its logical size.
    EXPECT_EQ(two.size(), one.size() * 2);
}

// The last word of the shortened note follows the kind: an input speaks of the whole request, a
// command of the whole command. The folder row shows the path and repeats it as a tooltip.
TEST(ApprovalCommandView, FolderAndShortenedNotes) {
    struct Case {
        ApprovalDetail::Kind kind;
        QString note;
    };
    for (const Case& c : {Case{ApprovalDetail::Kind::input, u"Shortened to fit. The terminal shows the whole request."_s},
                          Case{ApprovalDetail::Kind::command, u"Shortened to fit. The terminal shows the whole command."_s}}) {
        Host host;
        auto* view = host.add(new ApprovalCommandView(commandDetail(u"make test"_s, c.kind, u"/home/ana/app"_s, true), kMaxHeight));
        ASSERT_NE(view->note(), nullptr);
        EXPECT_EQ(view->note()->text(), c.note);
        ASSERT_NE(view->folderRow(), nullptr);
        EXPECT_EQ(view->folderRow()->toolTip(), u"/home/ana/app"_s);
        EXPECT_EQ(view->folderRow()->findChild<QLabel*>()->text(), u"/home/ana/app"_s);
        renderDetail(host.root, 2, u"command-notes"_s);
    }
    // An empty folder is given here, not a missing one, and it must still produce no row. The
    // detail is not marked as truncated, so there is no note either, and both accessors return
    // null.
    Host host;
    auto* plain = host.add(new ApprovalCommandView(commandDetail(u"ls"_s, ApprovalDetail::Kind::command, u""_s), kMaxHeight));
    EXPECT_EQ(plain->note(), nullptr);
    EXPECT_EQ(plain->folderRow(), nullptr);
}

TEST(ApprovalCommandView, ARightToLeftAppStillLaysTheCommandOutLeftToRight) {
    // Set before the host is built, so the widgets start out under the right-to-left direction and
    // have to override it themselves.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    Host host;
    auto* view = host.add(new ApprovalCommandView(commandDetail(u"ls -la"_s, ApprovalDetail::Kind::command, u"/tmp"_s), kMaxHeight));
    EXPECT_EQ(view->box()->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(view->textView()->layoutDirection(), Qt::LeftToRight);
    // The document carries its own text option, separate from the widget's direction. If it were
    // left to follow the app, the widget could be left to right while its paragraphs were not.
    EXPECT_EQ(view->textView()->document()->defaultTextOption().textDirection(), Qt::LeftToRight);
    EXPECT_EQ(view->folderRow()->layoutDirection(), Qt::LeftToRight);
    // Looks at where the first line was really placed, not just at the settings. Text this short
    // laid out from the right would begin far beyond 20 pixels.
    const QTextBlock block = view->textView()->document()->firstBlock();
    EXPECT_LT(block.layout()->lineAt(0).naturalTextRect().left(), 20) << "text starts on the left";
    renderDetail(host.root, 1, u"command-rtl"_s);
    // The direction belongs to the whole application and would leak into later tests. The checks
    // above are all `EXPECT`s, which do not return early, so this line runs even after one fails.
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST(ApprovalDetailView, UnderACurtainABarCountsTheFlagsAndTheReasonsStayAway) {
    struct Case {
        QString command;
        QString bar;
    };
    // `sudo` and `rm -rf` raise a flag each, giving 2. The label takes the singular for 1 and
    // leaves the count out entirely for 0.
    for (const Case& c : {Case{u"sudo rm -rf build"_s, u"Hidden · 2 flags"_s}, Case{u"sudo ls"_s, u"Hidden · 1 flag"_s},
                          Case{u"ls"_s, u"Hidden"_s}}) {
        Host host;
        // The curtain is drawn before the view exists, so a command that was built first and
        // hidden afterwards would be caught by the search for text edits below.
        host.context.setCurtain(Curtain(CurtainLevel::details, {}, std::nullopt));
        auto* view = host.add(new ApprovalDetailView(detailRequest(commandDetail(c.command)), kMaxHeight));
        ASSERT_NE(view->curtainBar(), nullptr) << c.command.toStdString();
        EXPECT_EQ(view->curtainBar()->label(), c.bar);
        EXPECT_EQ(view->content(), nullptr);
        EXPECT_EQ(view->reasons(), nullptr);
        EXPECT_TRUE(host.root.findChildren<QTextEdit*>().isEmpty()) << "the command is never built under a curtain";
        renderDetail(host.root, 2, u"detail-curtain"_s);

        // Lifting the curtain shows the command and, when flagged, its reasons.
        host.context.setCurtain(Curtain());
        // The view object stays the same while its parts change, so after the events its accessors
        // are called again instead of reusing pointers from before.
        QApplication::processEvents();
        EXPECT_EQ(view->curtainBar(), nullptr);
        ASSERT_NE(qobject_cast<ApprovalCommandView*>(view->content()), nullptr);
        // The bar's text doubles as the expectation: a bare "Hidden" means no flags, and then
        // `reasons()` must stay null.
        EXPECT_EQ(view->reasons() != nullptr, c.bar != u"Hidden"_s);
    }
}

// The command raises two flags, and the rows must equal the request's own list of reasons. The
// empty accessible name keeps the rows from being announced by name.
TEST(ApprovalDetailView, FlagReasonsOneRowPerDistinctReasonOutOfTheAccessibilityTree) {
    Host host;
    const PendingApproval approval = detailRequest(commandDetail(u"sudo rm -rf build"_s, ApprovalDetail::Kind::command, u"/srv"_s));
    auto* view = host.add(new ApprovalDetailView(approval, kMaxHeight));
    auto* reasons = qobject_cast<ApprovalFlagReasons*>(view->reasons());
    ASSERT_NE(reasons, nullptr);
    EXPECT_EQ(reasons->rows(), approval.flags().reasons());
    EXPECT_EQ(reasons->rows().size(), 2);
    EXPECT_EQ(reasons->accessibleName(), QString());
    const QImage one = renderDetail(host.root, 1, u"detail-flagged"_s);
    renderDetail(host.root, 2, u"detail-flagged"_s);
    EXPECT_EQ(one.size(), host.root.size());
}

TEST(ApprovalDetailView, HiddenCharacterWarningsShowAboveTheBar) {
    struct Case {
        QString command;
        QString warning;
    };
    // U+202E reverses the direction of the text after it and gets the warning about direction.
    // U+2028 is a line separator, invisible but without direction, so it gets the general wording.
    for (const Case& c : {Case{u"echo a\u202Eb"_s, u"Contains hidden direction characters"_s},
                          Case{u"echo a\u2028b"_s, u"Contains hidden characters"_s}}) {
        Host host;
        // Even the curtain that hides everything leaves the warning in place, so a user learns of
        // the characters before lifting it.
        host.context.setCurtain(Curtain(CurtainLevel::everything, {}, std::nullopt));
        auto* view = host.add(new ApprovalDetailView(detailRequest(commandDetail(c.command)), kMaxHeight));
        ASSERT_NE(view->warning(), nullptr);
        EXPECT_EQ(view->warning()->findChild<QLabel*>()->text(), c.warning);
        ASSERT_NE(view->curtainBar(), nullptr);
        // `bottom()` is the last row inside a rectangle, so a warning that touches the bar still
        // passes, while one overlapping it by a single pixel fails.
        EXPECT_LT(view->warning()->geometry().bottom(), view->curtainBar()->geometry().top());
        renderDetail(host.root, 2, u"detail-hidden-characters"_s);
    }
    Host host;
    auto* plain = host.add(new ApprovalDetailView(detailRequest(commandDetail(u"ls"_s)), kMaxHeight));
    EXPECT_EQ(plain->warning(), nullptr);
}

// A missing detail is handled by the request's kind: a question leaves `content()` null, and a
// permission falls back to its summary so that there is something to decide on.
TEST(ApprovalDetailView, WithoutDetailAQuestionShowsNothingAndAPermissionItsSummary) {
    Host host;
    auto* question = host.add(new ApprovalDetailView(detailRequest(std::nullopt, PendingApproval::Kind::question), kMaxHeight));
    EXPECT_EQ(question->content(), nullptr);
    EXPECT_EQ(question->curtainBar(), nullptr);

    Host other;
    auto* permission = other.add(new ApprovalDetailView(detailRequest(std::nullopt, PendingApproval::Kind::permission,
                                                                u"Fetch https://example.com"_s),
                                                        kMaxHeight));
    auto* summary = qobject_cast<QTextEdit*>(permission->content());
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->toPlainText(), u"Fetch https://example.com"_s);
    // Read-only and selectable go together: the text can be copied but not edited. It is also held
    // left to right, like a command.
    EXPECT_TRUE(summary->isReadOnly());
    EXPECT_TRUE(summary->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(summary->layoutDirection(), Qt::LeftToRight);
}


// Lines cycle through the three markers, so 4 lines give "+added 0", "-removed 1", " context 2"
// and "+added 3". The counts are passed on as given and are not worked out from the list, so a
// caller may state totals that differ from it.
ApprovalDetail diffDetail(int lines, qint64 omitted = 0, qint64 added = 0, qint64 removed = 0, bool replaceAll = false) {
    QStringList list;
    for (int i = 0; i < lines; ++i)
        list << (i % 3 == 0 ? u"+added %1"_s : i % 3 == 1 ? u"-removed %1"_s : u" context %1"_s).arg(i);
    return ApprovalDetail(ApprovalDetail::Kind::diff, std::nullopt, std::nullopt, u"src/app/billing.cpp"_s, list, added,
                          removed, omitted, false, false, replaceAll);
}

TEST(ApprovalDiffView, PreviewButtonAndOmittedNote) {
    struct Case {
        int lines;
        qint64 omitted;
        int collapsedRows;
        QString collapsedButton;  // empty: none
        bool collapsedNote;
    };
    // A collapsed diff shows at most 12 rows, and the button counts the lines that are present but
    // folded: 20 lines leave 20 - 12 = 8, whatever was omitted. The note on omitted lines waits
    // while a button is there. With 5 lines nothing is folded, so the note shows at once.
    const QList<Case> cases{
        {12, 0, 12, {}, false},
        {13, 0, 12, u"1 more line"_s, false},
        {20, 3, 12, u"8 more lines"_s, false},
        {5, 3, 5, {}, true},
    };
    for (const Case& c : cases) {
        Host host;
        auto* view = host.add(new ApprovalDiffView(diffDetail(c.lines, c.omitted), kMaxHeight, std::nullopt));
        EXPECT_EQ(view->rows().size(), c.collapsedRows) << c.lines;
        // A missing button reads as an empty string here, which matches the `{}` in the cases.
        EXPECT_EQ(view->button() ? view->button()->text() : QString(), c.collapsedButton) << c.lines;
        EXPECT_EQ(view->note() != nullptr, c.collapsedNote) << c.lines;
        EXPECT_EQ(view->scrollArea(), nullptr);
        if (view->button()) {
            EXPECT_EQ(view->button()->accessibleDescription(), u"Shows the rest of the change"_s);
        }
        if (c.collapsedNote) {
            EXPECT_EQ(view->note()->text(), u"%1 more lines too long to show here"_s.arg(c.omitted));
        }
        renderDetail(host.root, 1, u"diff-%1-%2"_s.arg(c.lines).arg(c.omitted));
    }
}

// Without a request id the diff keeps its own state, so the click alone expands it. The note held
// back while collapsed now appears, and a second click returns to 12 rows.
TEST(ApprovalDiffView, ExpandedScrollsAtMaxHeightPlusSixty) {
    Host host;
    auto* view = host.add(new ApprovalDiffView(diffDetail(20, 3), kMaxHeight, std::nullopt));
    ASSERT_NE(view->button(), nullptr);
    view->button()->click();
    QApplication::processEvents();
    EXPECT_TRUE(view->isExpanded());
    EXPECT_EQ(view->rows().size(), 20);
    ASSERT_NE(view->scrollArea(), nullptr);
    EXPECT_EQ(view->scrollArea()->height(), kMaxHeight + ApprovalDiffView::scrollExtra);
    ASSERT_NE(view->button(), nullptr);
    EXPECT_EQ(view->button()->text(), u"Show less"_s);
    EXPECT_EQ(view->button()->accessibleDescription(), u"Shows the first 12 lines"_s);
    ASSERT_NE(view->note(), nullptr);
    EXPECT_EQ(view->note()->text(), u"3 more lines too long to show here"_s);
    renderDetail(host.root, 1, u"diff-expanded"_s);
    renderDetail(host.root, 2, u"diff-expanded"_s);
    // The button is asked for again, since the expansion in between may change what `button()`
    // returns.
    view->button()->click();
    QApplication::processEvents();
    EXPECT_EQ(view->rows().size(), 12);
}

TEST(ApprovalDiffView, CountsTagsRowsAndSpokenText) {
    // The C locale leaves out group separators, so "1,234" needs a locale that has them. The
    // removed count is written with the minus sign U+2212, not with a hyphen.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(ApprovalDiffView::addedText(1234), u"+1,234"_s);
    EXPECT_EQ(ApprovalDiffView::removedText(1234), u"\u22121,234"_s);

    // One line for each way a row can look: added, removed, an empty context line, a bare gap and
    // a gap with text after the `@`. The last is far too long for the width of 200 asked for
    // below.
    QStringList lines{u"+new"_s, u"-old"_s, u" "_s, u"@"_s, u"@ "_s + QString(300, u'x') + u"END"_s};
    // The last two flags produce the tags "New file" and "Every match" looked for in the header.
    const ApprovalDetail detail(ApprovalDetail::Kind::diff, std::nullopt, std::nullopt, u"a.txt"_s, lines, 1, 1, 0,
                                false, true, true);
    Host host;
    auto* view = host.add(new ApprovalDiffView(detail, kMaxHeight, std::nullopt));
    const QList<ApprovalDiffRow*> rows = view->rows();
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(ApprovalDiffRow::background(ApprovalDiffLine::Change::added), QuillmoorTheme::withOpacity(QuillmoorTheme::accent(), 0.10));
    EXPECT_EQ(ApprovalDiffRow::background(ApprovalDiffLine::Change::removed), QuillmoorTheme::withOpacity(QuillmoorTheme::secondary(), 0.10));
    EXPECT_GT(rows[2]->height(), 8) << "an empty context line keeps a line's height";
    EXPECT_EQ(rows[3]->gapText(200), u"⋯"_s);
    // Gap text that does not fit loses its beginning, so the end closest to the following lines
    // stays readable. A bare gap shows the dots alone.
    const QString cut = rows[4]->gapText(200);
    EXPECT_TRUE(cut.endsWith(u"END"_s)) << cut.toStdString();
    EXPECT_TRUE(cut.startsWith(u"…"_s));
    QStringList tags;
    for (QLabel* label : view->header()->findChildren<QLabel*>())
        tags << label->text();
    EXPECT_TRUE(tags.contains(u"New file"_s));
    EXPECT_TRUE(tags.contains(u"Every match"_s));
    const QString spoken = view->box()->accessibleName();
    // The box speaks for the whole diff: first the detail's own text, then the remark about
    // replacing, and the lines with their markers turned into words. The header has no name, so
    // its labels do not add a second announcement.
    EXPECT_TRUE(spoken.startsWith(detail.spokenText() + u" Replaces every match. "_s)) << spoken.toStdString();
    EXPECT_TRUE(spoken.contains(u"Added: new\nRemoved: old"_s));
    EXPECT_EQ(view->header()->accessibleName(), QString());
    renderDetail(host.root, 2, u"diff-tags"_s);
    QLocale::setDefault(QLocale::c());
}

TEST(ApprovalDiffView, TwoViewsOfOneRequestExpandTogetherThroughTheDetailView) {
    // Both detail views get the same request and therefore the same id, as when one request is on
    // screen twice.
    const PendingApproval approval = detailRequest(diffDetail(20));
    Host host;
    auto* first = host.add(new ApprovalDetailView(approval, kMaxHeight));
    auto* second = host.add(new ApprovalDetailView(approval, kMaxHeight));
    // The card state stands in here: it flips the request's state and sets it everywhere.
    bool shown = false;
    // Whichever view is clicked, the handler sets both, so the order of the views does not matter.
    // The id check makes sure the detail view passes on its own request's id.
    for (ApprovalDetailView* view : {first, second})
        QObject::connect(view, &ApprovalDetailView::toggleDetailsRequested, view, [&](const QString& id) {
            EXPECT_EQ(id, approval.id);
            shown = !shown;
            first->setDetailsShown(shown);
            second->setDetailsShown(shown);
        });
    // This pointer is read again after the click, so the detail view has to keep its diff widget
    // and change it in place when the details are shown. Replacing the widget would leave the
    // pointer dangling.
    auto* diff = qobject_cast<ApprovalDiffView*>(first->content());
    ASSERT_NE(diff, nullptr);
    diff->button()->click();
    QApplication::processEvents();
    EXPECT_EQ(qobject_cast<ApprovalDiffView*>(second->content())->rows().size(), 20);
    EXPECT_EQ(diff->rows().size(), 20);
}

// Blank lines separate the paragraphs, so each step is one block: `planOf(14)` runs from "Step 1"
// to "Step 14" and parses to 14 blocks.
QString planOf(int blocks) {
    QStringList paragraphs;
    for (int i = 0; i < blocks; ++i)
        paragraphs << u"Step %1 of the plan."_s.arg(i + 1);
    return paragraphs.join(u"\n\n"_s);
}

// The markdown goes into the same slot that holds a command's text, and the slots for diffs stay
// empty.
ApprovalDetail planDetail(const QString& markdown, bool truncated = false) {
    return ApprovalDetail(ApprovalDetail::Kind::plan, markdown, std::nullopt, std::nullopt, {}, 0, 0, 0, truncated,
                          false, false);
}

TEST(ApprovalPlanView, LongPlansCollapseToFourteenBlocks) {
    const QString id = u"0123456789abcdef0123456789abcdef"_s;
    {
        // Exactly 14 blocks is the largest plan shown whole, without a button or a scroll area.
        // The block with one more below folds back to 14 and offers the button.
        Host host;
        auto* view = host.add(new ApprovalPlanView(planDetail(planOf(14)), kMaxHeight, id));
        EXPECT_EQ(view->blockViews().size(), 14);
        EXPECT_EQ(view->button(), nullptr);
        EXPECT_EQ(view->scrollArea(), nullptr);
    }
    Host host;
    auto* view = host.add(new ApprovalPlanView(planDetail(planOf(15)), kMaxHeight, id));
    EXPECT_EQ(view->blockViews().size(), 14);
    ASSERT_NE(view->button(), nullptr);
    EXPECT_EQ(view->button()->text(), u"Show whole plan"_s);
    QString asked;
    // With an id the click is reported through `toggleRequested`, and whoever owns the state
    // answers with `setExpanded`. The test plays that owner, which is why it expands the view by
    // hand after checking the id.
    QObject::connect(view, &ApprovalPlanView::toggleRequested, view, [&](const QString& requestID) { asked = requestID; });
    view->button()->click();
    EXPECT_EQ(asked, id);
    view->setExpanded(true);
    QApplication::processEvents();
    EXPECT_EQ(view->blockViews().size(), 15);
    ASSERT_NE(view->scrollArea(), nullptr);
    EXPECT_EQ(view->scrollArea()->height(), kMaxHeight + ApprovalPlanView::scrollExtra);
    EXPECT_EQ(view->button()->text(), u"Show less"_s);
    renderDetail(host.root, 1, u"plan-expanded"_s);

    Host free;
    // Without an id there is no shared state to toggle, so all 20 blocks are shown at once, in a
    // scroll area and without a button.
    auto* noID = free.add(new ApprovalPlanView(planDetail(planOf(20), true), kMaxHeight, std::nullopt));
    EXPECT_EQ(noID->blockViews().size(), 20);
    EXPECT_NE(noID->scrollArea(), nullptr);
    EXPECT_EQ(noID->button(), nullptr);
    ASSERT_NE(noID->note(), nullptr);
    EXPECT_EQ(noID->note()->text(), u"Shortened to fit. The terminal shows the whole plan."_s);
}

TEST(ApprovalPlanView, BlocksIndentItemsAndKeepLinksPlain) {
    const QString markdown =
        u"## Fix the *flaky* test\n\nRead [the docs](https://example.com) and run `make check` **now**.\n\n"
        "- one\n  - two\n    - three\n\n> Careful here\n\n```\nlet *x* = [1];\n```\n\n---\n\n1. first"_s;
    Host host;
    auto* view = host.add(new ApprovalPlanView(planDetail(markdown), kMaxHeight, std::nullopt));
    const QList<QWidget*> blocks = view->blockViews();
    const QList<PlanBlock> parsed = PlanMarkdown::blocks(markdown);
    // The views and the parser's blocks are matched by index below, so unequal lengths must stop
    // the test here.
    ASSERT_EQ(blocks.size(), parsed.size());
    for (int i = 0; i < parsed.size(); ++i) {
        // Only items two levels deep are measured, such as "three", which sits under "two" and
        // "one".
        if (const auto* item = std::get_if<PlanBlock::Kind::Item>(&parsed[i].kind.value()); item && item->depth == 2) {
            EXPECT_EQ(blocks[i]->layout()->contentsMargins().left(), 28);
        }
    }
    // The link shows its text only, with no anchor to click.
    auto* paragraph = qobject_cast<QTextEdit*>(blocks[1]);
    // Index 1 is the paragraph after the heading. Its markers are gone from the plain text, and
    // the HTML is searched too, because a link would leave no trace in the plain text.
    ASSERT_NE(paragraph, nullptr);
    EXPECT_EQ(paragraph->toPlainText(), u"Read the docs and run make check now."_s);
    EXPECT_FALSE(paragraph->toHtml().contains(u"href"_s));
    EXPECT_EQ(view->surface()->accessibleName(), planDetail(markdown).spokenText());
    renderDetail(host.root, 1, u"plan-blocks"_s);
    renderDetail(host.root, 2, u"plan-blocks"_s);
}

TEST(PlanInline, RunsAndLiteralMarkers) {
    using Run = PlanInline::Run;
    // The flags after the text are set, in order, by single stars, double stars and backticks.
    // Inside backticks a star is plain text, so `d*e` stays one run.
    EXPECT_EQ(PlanInline::parse(u"a *b* **c** `d*e`"_s),
              (QList<Run>{{u"a "_s}, {u"b"_s, true}, {u" "_s}, {u"c"_s, false, true}, {u" "_s}, {u"d*e"_s, false, false, true}}));
    // Stars with spaces around them and underscores inside a word open nothing, so the text comes
    // back as a single run.
    EXPECT_EQ(PlanInline::parse(u"2 * 3 * 4 and a_b_c"_s), (QList<Run>{{u"2 * 3 * 4 and a_b_c"_s}}));
    // A link keeps its label and drops its target. Brackets without a target and a backtick that
    // is never closed stay as typed, and the pieces join into one run instead of three.
    EXPECT_EQ(PlanInline::parse(u"[x](y) [no link] `open"_s), (QList<Run>{{u"x [no link] `open"_s}}));
}

}  // namespace
}  // namespace quillmoor
