#include <gtest/gtest.h>

#include <QtGui/QAccessible>
#include <QtGui/QFontMetricsF>
#include <QtTest/QTest>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>
#include <QtCore/QDir>

#include "app/ui/curtain_views.h"
#include "app/ui/module_chrome.h"
#include "app/ui/pane_chrome.h"
#include "app/ui/tabular_digits.h"
#include "app/ui/press_down_button.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/view_environment.h"
#include "core/curtain/share_state.h"

namespace quillmoor {
namespace {

TEST(PressDownButton, ActsOnceWhenThePressBegins) {
    PressDownButton button;
    button.resize(80, 28);
    int fired = 0;
    QObject::connect(&button, &PressDownButton::triggered, [&] { ++fired; });
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(fired, 1);
    QTest::mouseMove(&button, QPoint(30, 12));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(30, 12));
    EXPECT_EQ(fired, 1);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(fired, 2);
    // Space acts once however long it is held.
    QTest::keyPress(&button, Qt::Key_Space);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    QCoreApplication::sendEvent(&button, &repeat);
    QTest::keyRelease(&button, Qt::Key_Space);
    EXPECT_EQ(fired, 3);
    // The accessible press acts as well.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&button);
    ASSERT_NE(accessible, nullptr);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // It clicks after a short animation: wait for the press, then check it acted once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fired >= 4; }, 60'000));
    QCoreApplication::processEvents();
    EXPECT_EQ(fired, 4);
}

TEST(PressDownButton, ADisabledOneNeitherActsNorTakesFocusAndPassesSpaceOn) {
    QWidget parent;
    struct SpaceCatcher : QObject {
        int spaces = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space)
                ++spaces;
            return false;
        }
    } catcher;
    parent.installEventFilter(&catcher);
    auto* button = new PressDownButton(&parent);
    int fired = 0;
    QObject::connect(button, &PressDownButton::triggered, [&] { ++fired; });
    button->setEnabled(false);
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    QTest::mousePress(button, Qt::LeftButton);
    QTest::keyPress(button, Qt::Key_Space);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(catcher.spaces, 1);
    button->setEnabled(true);
    EXPECT_EQ(button->focusPolicy(), Qt::StrongFocus);
}

TEST(BleedFrame, ABleedingIconButtonOverhangsItsColumn) {
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(40, 0, 40, 0);
    layout->setSpacing(0);
    const struct {
        double size;
        int column;
        int overhang;
    } cases[] = {{20, 16, 2}, {28, 16, 6}, {16, 16, 0}, {12, 16, -2}};
    QList<std::pair<QWidget*, QuillmoorButton*>> slots;
    for (const auto& c : cases) {
        auto* button = QuillmoorButton::icon(QStringLiteral("xmark"), c.size, &row);
        QWidget* slot = iconButtonSlot(button, true);
        layout->addWidget(slot);
        slots.append({slot, button});
    }
    layout->addStretch(1);
    row.resize(300, 40);
    row.show();
    QCoreApplication::processEvents();
    for (qsizetype i = 0; i < slots.size(); ++i) {
        const auto& [slot, button] = slots[i];
        SCOPED_TRACE(cases[i].size);
        EXPECT_EQ(slot->width(), cases[i].column);
        EXPECT_EQ(button->width(), int(cases[i].size));
        EXPECT_EQ(button->x(), slot->x() - cases[i].overhang);
    }
}

TEST(QuillmoorButton, ActionAndCapsuleSizes) {
    auto* action = QuillmoorButton::action(QStringLiteral("Allow"));
    auto* capsule = QuillmoorButton::action(QStringLiteral("Allow"), false, true);
    EXPECT_EQ(action->sizeHint().height(), 28);
    EXPECT_EQ(capsule->sizeHint().height(), 32);
    EXPECT_EQ(capsule->sizeHint().width() - action->sizeHint().width(), 8);
    // Keyboard focus shows only after Tab.
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* first = QuillmoorButton::action(QStringLiteral("One"), false, false, &window);
    auto* second = QuillmoorButton::action(QStringLiteral("Two"), false, false, &window);
    layout->addWidget(first);
    layout->addWidget(second);
    window.show();
    QApplication::setActiveWindow(&window);
    first->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(first->chromeState().focused);
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_TRUE(second->hasFocus());
    EXPECT_TRUE(second->chromeState().focused);
    delete action;
    delete capsule;
}

TEST(PaneHeading, WidthRoundsEachTextUp) {
    EXPECT_EQ(PaneHeading::combinedWidth(100.2, 40.1), 150);
    EXPECT_EQ(PaneHeading::combinedWidth(100.2, std::nullopt), 101);
    const PaneHeading titleOnly{QStringLiteral("Inbox"), QString()};
    const PaneHeading spaces{QStringLiteral("Inbox"), QStringLiteral("  ")};
    EXPECT_EQ(titleOnly.width(), std::ceil(QFontMetricsF(QuillmoorTheme::font(QuillmoorTheme::Font::paneTitle))
                                               .horizontalAdvance(QStringLiteral("Inbox"))));
    EXPECT_GT(spaces.width(), titleOnly.width() + 8);  // a status of spaces still counts
}

TEST(PaneHeader, TheFirstHeaderInTreeOrderWins) {
    QWidget pane;
    auto* layout = new QVBoxLayout(&pane);
    auto* group = new QWidget;
    auto* inner = new QVBoxLayout(group);
    inner->addWidget(new PaneHeader({QStringLiteral("First"), QString()}));
    layout->addWidget(group);
    layout->addWidget(new PaneHeader({QStringLiteral("Second"), QString()}));
    EXPECT_EQ(PaneHeader::find(&pane)->title, QStringLiteral("First"));
    QWidget empty;
    EXPECT_EQ(PaneHeader::find(&empty), std::nullopt);
    // No accessory, no room; any accessory, 16 below it.
    PaneHeader bare({QStringLiteral("Bare"), QString()});
    EXPECT_EQ(bare.sizeHint().height(), 0);
    PaneHeader withAccessory({QStringLiteral("With"), QString()}, new QWidget);
    EXPECT_EQ(withAccessory.layout()->contentsMargins().bottom(), 16);
}

TEST(PaneHeadingView, StatusChangesRollUnlessMotionIsReduced) {
    QWidget root;
    ViewContext context;
    ViewContext::attach(&root, &context);
    auto* view = new PaneHeadingView({QStringLiteral("Focus"), QStringLiteral("3")}, true, &root);
    view->setHeading({QStringLiteral("Focus"), QStringLiteral("4")});
    EXPECT_TRUE(view->isRolling());
    context.setPreview(QuillmoorAccessibilityPreview{false, false, true});
    view->setHeading({QStringLiteral("Focus"), QStringLiteral("5")});
    EXPECT_FALSE(view->isRolling());
    // Inline keeps one line at full width; in the column it wraps to two at most.
    const QString longStatus = QStringLiteral("12 sessions need you on three machines since this morning");
    PaneHeadingView inlineView({QStringLiteral("Inbox"), longStatus}, true);
    PaneHeadingView columnView({QStringLiteral("Inbox"), longStatus}, false);
    EXPECT_GE(inlineView.sizeHint().width(), int(PaneHeading{QStringLiteral("Inbox"), longStatus}.width()));
    const int oneLine = columnView.heightForWidth(2000);
    EXPECT_GT(columnView.heightForWidth(200), oneLine);
    EXPECT_EQ(columnView.heightForWidth(60), columnView.heightForWidth(80));  // never a third line
}

// A status of long digit runs is measured as it is drawn, with digit cells: each line fits
// the room beside the title, and what does not fit ends in an ellipsis, never mid-digit.
TEST(PaneHeadingView, LongDigitRunsAreCutWithAnEllipsisInsideTheRoom) {
    const QFont font = QuillmoorTheme::font(QuillmoorTheme::Font::callout);
    const QString digits = QStringLiteral("11111111111111111111111111111111111111111111111111111111111111111111");
    for (const bool isInline : {true, false}) {
        for (const QString& status : {digits, QStringLiteral("Saved 1111111111 of 1111111111111111 bytes 111111111111")}) {
            SCOPED_TRACE((isInline ? "inline: " : "column: ") + status.toStdString());
            PaneHeadingView view({QStringLiteral("Inbox"), status}, isInline);
            view.resize(220, 60);
            const double room = 220 - std::ceil(QFontMetricsF(QuillmoorTheme::font(QuillmoorTheme::Font::paneTitle))
                                                    .horizontalAdvance(QStringLiteral("Inbox"))) -
                                PaneHeadingView::spacing;
            const QList<QString> lines = view.shownStatusLines();
            ASSERT_FALSE(lines.isEmpty());
            for (const QString& line : lines)
                EXPECT_LE(TabularDigits::width(font, line), room) << line.toStdString();
            EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << lines.last().toStdString();
        }
    }
}

Curtain callCurtain(CurtainLevel level, std::optional<QString> revealTitle, QSet<CurtainPane> revealed = {}) {
    return Curtain(level, std::move(revealed), std::move(revealTitle));
}

TEST(CurtainViews, AHiddenPaneOffersItsRevealAndAHiddenRowShowsTheBar) {
    QWidget root;
    ViewContext context;
    ViewContext::attach(&root, &context);
    QList<CurtainPane> revealed;
    context.setRevealCurtainPane({[&](CurtainPane pane) { revealed.append(pane); }});
    auto* layout = new QVBoxLayout(&root);
    auto* notice = new CurtainNotice(CurtainPane::clipboard);
    auto* row = new ModuleRow({QStringLiteral("doc.on.clipboard"), QStringLiteral("secret token"),
                               QStringLiteral("Copied 2m ago"), false, QuillmoorTheme::accent(), CurtainPane::clipboard});
    auto* open = new ModuleRow({QStringLiteral("tray"), QStringLiteral("always shown"), std::nullopt, false,
                                QuillmoorTheme::accent(), std::nullopt});
    layout->addWidget(notice);
    layout->addWidget(row);
    layout->addWidget(open);
    root.show();

    // Nothing hidden outside a curtain.
    EXPECT_EQ(notice->revealButton(), nullptr);
    EXPECT_FALSE(row->titleCurtained());

    context.setCurtain(callCurtain(CurtainLevel::everything, QStringLiteral("Show Until Call Ends")));
    ASSERT_NE(notice->revealButton(), nullptr);
    EXPECT_EQ(notice->revealButton()->text(), QStringLiteral("Show Until Call Ends"));
    EXPECT_TRUE(row->titleCurtained());
    EXPECT_TRUE(row->curtainBar()->isVisibleTo(row));
    EXPECT_FALSE(row->titleLabel()->isVisibleTo(row));
    EXPECT_TRUE(row->detailLabel()->isVisibleTo(row));  // the detail stays
    EXPECT_EQ(row->curtainBar()->accessibleName(), QStringLiteral("Hidden"));
    EXPECT_EQ(row->curtainBar()->toolTip(), QStringLiteral("Hidden"));
    EXPECT_FALSE(open->titleCurtained());
    notice->revealButton()->click();
    EXPECT_EQ(revealed, QList<CurtainPane>{CurtainPane::clipboard});

    // A revealed pane shows again; a manual curtain offers no reveal.
    context.setCurtain(callCurtain(CurtainLevel::everything, QStringLiteral("Show Until Call Ends"), {CurtainPane::clipboard}));
    EXPECT_FALSE(row->titleCurtained());
    EXPECT_EQ(notice->revealButton(), nullptr);
    context.setCurtain(callCurtain(CurtainLevel::details, std::nullopt));
    EXPECT_EQ(notice->revealButton(), nullptr);
    EXPECT_TRUE(row->titleCurtained());
    // Level none hides nothing, even for a revealed pane.
    context.setCurtain(callCurtain(CurtainLevel::none, std::nullopt, {CurtainPane::clipboard}));
    EXPECT_FALSE(row->titleCurtained());
}

// A pane built as the curtained panes are: the notice in its column, its content giving
// way while the curtain hides it.
class CurtainTestPane : public QWidget {
public:
    PaneCurtain curtain{this, CurtainPane::notes};
    CurtainNotice* notice;
    QLabel* content;
    int refreshes = 0;

    CurtainTestPane() {
        auto* column = new QVBoxLayout(this);
        notice = curtain.addNotice(column, 0, Qt::AlignTop);
        content = new QLabel(QStringLiteral("draft"), this);
        column->addWidget(content, 1);
        curtain.follow([this] {
            ++refreshes;
            content->setVisible(!curtain.hides());
        });
    }

    bool showsNotice() const {
        for (const QLabel* label : notice->findChildren<QLabel*>())
            if (label->text() == Curtain::notice())
                return label->isVisibleTo(this);
        return false;
    }
};

TEST(CurtainViews, APaneGivesWayToTheNoticeWhileTheCurtainHidesItAndFollowsTheContextItMovesInto) {
    QWidget panel;
    ViewContext context;
    ViewContext::attach(&panel, &context);
    auto* column = new QVBoxLayout(&panel);
    auto* pane = new CurtainTestPane;
    EXPECT_EQ(pane->refreshes, 1);  // refreshed as it is built
    column->addWidget(pane);
    panel.show();
    ASSERT_EQ(pane->notice->parentWidget(), pane);
    EXPECT_EQ(pane->curtain.which(), CurtainPane::notes);

    const auto shows = [&](bool hidden) {
        EXPECT_EQ(pane->curtain.hides(), hidden);
        EXPECT_EQ(pane->showsNotice(), hidden);
        EXPECT_EQ(pane->content->isVisibleTo(pane), !hidden);
    };
    shows(false);
    struct Case {
        const char* name;
        Curtain curtain;
        bool hidden;
    };
    const Case cases[] = {
        {"a call hides details", callCurtain(CurtainLevel::details, QStringLiteral("Show Until Call Ends")), true},
        {"this pane revealed", callCurtain(CurtainLevel::details, std::nullopt, {CurtainPane::notes}), false},
        {"another pane revealed", callCurtain(CurtainLevel::everything, std::nullopt, {CurtainPane::clipboard}), true},
        {"the curtain lifted", Curtain(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = pane->refreshes;
        context.setCurtain(c.curtain);
        EXPECT_GT(pane->refreshes, before);
        shows(c.hidden);
    }

    // Moved into a context that hides it, it hides at once; the old context no longer reaches it.
    QWidget other;
    ViewContext hiding;
    hiding.setCurtain(callCurtain(CurtainLevel::details, std::nullopt));
    ViewContext::attach(&other, &hiding);
    (new QVBoxLayout(&other))->addWidget(pane);
    other.show();
    shows(true);
    const int before = pane->refreshes;
    context.setCurtain(callCurtain(CurtainLevel::everything, std::nullopt));
    EXPECT_EQ(pane->refreshes, before);
    shows(true);
}

TEST(CurtainViews, BarSizeAndFooterHeight) {
    CurtainBar bar(QStringLiteral("Hidden"));
    EXPECT_GE(bar.sizeHint().width(), CurtainBar::barWidth + CurtainBar::spacing);
    PanelFooterLine footer(QString(500, u'x'));
    EXPECT_EQ(footer.sizeHint().height(), 22);
    EXPECT_EQ(footer.maximumHeight(), 22);
}

TEST(ModuleChrome, SectionLabelsRowsAndEmptyStates) {
    EXPECT_EQ(ModuleSectionLabel::spokenLabel(QStringLiteral("Earlier"), std::nullopt), QStringLiteral("Earlier"));
    EXPECT_EQ(ModuleSectionLabel::spokenLabel(QStringLiteral("Earlier"), 0), QStringLiteral("Earlier, 0"));
    ModuleSectionLabel label(QStringLiteral("Needs you"), 1234);
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_EQ(ModuleSectionLabel(QStringLiteral("x"), 1234).countText(), QStringLiteral("1.234"));
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(label.accessibleName(), QStringLiteral("Needs you, 1234"));

    ModuleRow selected({QStringLiteral("tray"), QStringLiteral("Selected"), std::nullopt, true, Qt::red, std::nullopt});
    EXPECT_EQ(selected.titleLabel()->font().weight(), QFont::DemiBold);
    EXPECT_EQ(selected.minimumHeight(), 40);

    int actions = 0;
    ModuleEmptyState titleOnly(QStringLiteral("tray"), QStringLiteral("Nothing here"), QStringLiteral("Add"));
    ModuleEmptyState actionOnly(QStringLiteral("tray"), QStringLiteral("Nothing here"), std::nullopt, [&] { ++actions; });
    ModuleEmptyState both(QStringLiteral("tray"), QStringLiteral("Nothing here"), QStringLiteral("Add"), [&] { ++actions; });
    EXPECT_EQ(titleOnly.actionButton(), nullptr);
    EXPECT_EQ(actionOnly.actionButton(), nullptr);
    ASSERT_NE(both.actionButton(), nullptr);
    EXPECT_TRUE(both.actionButton()->chrome().prominent);
    both.actionButton()->click();
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(both.messageLabel()->maximumWidth(), 340);
}

}  // namespace
}  // namespace quillmoor

namespace quillmoor {
namespace {

// Rows below the fold: the scroll's bottom edge carries a chevron until the end is shown,
// and a list that fits carries none.
TEST(ModuleScroll, SaysWhenRowsContinueBelowTheFold) {
    struct Case {
        int rows;
        bool more;
    };
    for (const Case& c : {Case{3, false}, Case{30, true}}) {
        SCOPED_TRACE(c.rows);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        for (int i = 0; i < c.rows; ++i)
            column->addWidget(new QLabel(QStringLiteral("Row %1").arg(i + 1)));
        QWidget host;
        host.setAttribute(Qt::WA_DontShowOnScreen);
        auto* scroll = new ModuleScroll(content, &host);
        scroll->resize(360, 240);
        host.resize(360, 240);
        host.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(scroll->showsMoreBelow(), c.more);
        auto* fade = scroll->findChild<QWidget*>(QStringLiteral("moduleScrollFade"));
        ASSERT_NE(fade, nullptr);
        EXPECT_EQ(fade->height(), c.more ? ModuleScroll::moreFade : ModuleScroll::fade);
        EXPECT_EQ(fade->geometry().bottom(), scroll->height() - 1);
        if (!c.more)
            continue;
        QImage image(host.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::black);
        host.render(&image, {}, {}, QWidget::DrawChildren);
        QDir().mkpath(QString::fromUtf8(QUILLMOOR_GALLERY_DIR));
        image.save(QString::fromUtf8(QUILLMOOR_GALLERY_DIR) + QStringLiteral("/module-scroll-more@2x.png"));
        // Scrolled to the end, the cue goes; back up a little, it comes back.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        EXPECT_FALSE(scroll->showsMoreBelow());
        EXPECT_EQ(fade->height(), ModuleScroll::fade);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() - 100);
        EXPECT_TRUE(scroll->showsMoreBelow());
    }
}

}  // namespace
}  // namespace quillmoor
