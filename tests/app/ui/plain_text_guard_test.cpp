#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include <QtCore/QDirIterator>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>
#include <QtGui/QAccessible>
#include <QtGui/QHelpEvent>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/audio/audio_device_controller.h"
#include "app/controllers/notes/notes_controller.h"
#include "app/controllers/shelf/shelf_controller.h"
#include "app/platform/notes_sink.h"
#include "app/store/approvals/approval_center.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/plain_text_guard.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/view_environment.h"
#include "app/views/approvals/approval_card.h"
#include "app/views/approvals/approval_command_view.h"
#include "app/views/approvals/approval_diff_view.h"
#include "app/views/approvals/question_actions.h"
#include "app/views/audio/audio_pane.h"
#include "app/views/clipboard/clipboard_row.h"
#include "app/views/inbox/attention_card.h"
#include "app/views/inbox/inbox_rows.h"
#include "app/views/machines/machines_overview_view.h"
#include "app/views/machines/machines_pane.h"
#include "app/views/machines/temperature_sensors_view.h"
#include "app/views/music/music_line.h"
#include "app/views/notes/notes_pane.h"
#include "app/views/shelf/shelf_tile.h"
#include "core/foundation/preferences.h"
#include "support/hang_guard.h"
#include "support/shown_text.h"
#include "support/temp_home.h"
#include "../store/store_test_support.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// Tells whether anything opened a FIFO for reading, as Qt's rich text does for an
// `<img src>` naming it. The watch waits in a blocking open of the writing end, which
// returns the moment a reader comes; it then closes at once (the reader reads the end of
// the file), so a test that lets markup through fails instead of hanging. Going away, it
// opens the reading end itself to release its own wait.
class PlainGuardFifoWatch {
public:
    explicit PlainGuardFifoWatch(const QString& path) : m_path(QFile::encodeName(path)) {
        if (::mkfifo(m_path.constData(), 0600) != 0)
            return;
        m_thread = std::thread([this] {
            for (;;) {
                const int fd = ::open(m_path.constData(), O_WRONLY | O_CLOEXEC);
                if (m_stop) {
                    if (fd >= 0)
                        ::close(fd);
                    return;
                }
                if (fd >= 0) {
                    m_opened = true;
                    ::close(fd);
                }
            }
        });
    }
    ~PlainGuardFifoWatch() {
        if (!m_thread.joinable())
            return;
        m_stop = true;
        const int release = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        m_thread.join();
        if (release >= 0)
            ::close(release);
    }
    bool ready() const { return m_thread.joinable(); }
    bool opened() const { return m_opened; }
    void forget() { m_opened = false; }

private:
    QByteArray m_path;
    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_opened = false;
    std::thread m_thread;
};

QLabel* plainGuardShownTip() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("QTipLabel") && widget->isVisible())
            return qobject_cast<QLabel*>(widget);
    return nullptr;
}

// Rests the pointer on `widget` and gives it the help event the app gets after the pause.
void plainGuardHover(QWidget* widget) {
    const QPoint at = widget->rect().center();
    QTest::mouseMove(widget, at);
    QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &help);
}

class PlainTextGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlainTextGuard::install();
        ASSERT_TRUE(m_temp.isValid());
        m_fifo = m_temp.filePath(u"shared/fifo"_s);
        QDir().mkpath(m_temp.filePath(u"shared"_s));
        m_watch = std::make_unique<PlainGuardFifoWatch>(m_fifo);
        ASSERT_TRUE(m_watch->ready());
    }
    void TearDown() override { QToolTip::hideText(); }

    // Markup a player, a file name or a copied text may carry.
    QString outside() const { return u"<img src=\"%1\"> Meeting <b>notes</b> &amp; more"_s.arg(m_fifo); }

    // Walks every widget shown under `root`: each tooltip shows on hover exactly as
    // written, each label shows the text it holds, accessible names and descriptions
    // keep every tag of what they quote, and nothing read the FIFO. Something under
    // `root` must quote `text`, or the row drives nothing.
    void expectTipsPlain(QWidget* root, const QString& text) {
        m_watch->forget();
        root->setAttribute(Qt::WA_DontShowOnScreen);
        root->resize(root->sizeHint().expandedTo(QSize(360, 60)));
        root->show();
        QCoreApplication::processEvents();
        int quoting = 0;
        QList<QWidget*> all = root->findChildren<QWidget*>();
        all << root;
        for (QWidget* widget : std::as_const(all)) {
            if (!widget->isVisible() || widget->isWindow() != (widget == root))
                continue;
            SCOPED_TRACE(QString(QString::fromLatin1(widget->metaObject()->className()) + u' ' + widget->objectName())
                             .toStdString());
            if (const QString tipText = widget->toolTip(); !tipText.isEmpty()) {
                quoting += tipText.contains(text);
                plainGuardHover(widget);
                QLabel* tip = plainGuardShownTip();
                ASSERT_NE(tip, nullptr);
                EXPECT_EQ(testing::shownText(tip), tipText);
                QToolTip::hideText();
            }
            if (auto* label = qobject_cast<QLabel*>(widget); label && label->text().contains(u'<')) {
                quoting += label->text().contains(text);
                EXPECT_EQ(testing::shownText(label), label->text());
            }
            if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget)) {
                for (const QAccessible::Text kind : {QAccessible::Name, QAccessible::Description}) {
                    const QString said = accessible->text(kind);
                    quoting += said.contains(text);
                    // Markup read as rich text loses its tags on the way to a screen reader.
                    if (said.contains(u"Meeting"_s)) {
                        EXPECT_TRUE(said.contains(u"<img"_s)) << said.toStdString();
                    }
                }
            }
        }
        EXPECT_GT(quoting, 0) << "nothing under the view quotes the outside text";
        EXPECT_FALSE(m_watch->opened()) << "rich text opened the FIFO named in an <img>";
    }

    QTemporaryDir m_temp;
    QString m_fifo;
    std::unique_ptr<PlainGuardFifoWatch> m_watch;
};

// Files a note at once.
class PlainGuardNotesSink final : public NotesSink {
public:
    using NotesSink::NotesSink;
    void file(const QuickNote&, const QString&, std::function<void(bool)> done) override { done(true); }
};

// A view in a host that carries a view context, as in the panel.
QWidget* plainGuardHosted(ViewContext& context, QWidget* view) {
    auto* host = new QWidget;
    ViewContext::attach(host, &context);
    (new QVBoxLayout(host))->addWidget(view);
    return host;
}

TEST_F(PlainTextGuardTest, EveryOutsideSourceShowsItsTooltipAsWritten) {
    const testing::HangGuard guard("hovering markup from outside");
    testing::TempHome home;
    Preferences defaults = Preferences::inMemory();
    ShelfController shelf(std::nullopt, defaults);
    {
        Preferences stored;
        stored.setValue("demoMode", false);
        stored.setValue("watchThisMac", false);
        stored.sync();
    }
    testing::FakeClock clock;
    clock.now = 1'700'000'000;
    QuillmoorStore store(true, clock.environment());
    ApprovalCenter::Environment approvals;
    approvals.now = [&clock] { return clock.now; };
    approvals.clock = [] { return 100.0; };
    approvals.announce = [](const QString&, int) {};
    approvals.timers = clock.timers;  // no heartbeat unless the test moves it
    ApprovalCenter center(Preferences::inMemory(), approvals);
    center.diagnosticDecisions = QList<ApprovalDecision>{};
    AudioDeviceController audio;
    NotesController notes(defaults, std::make_shared<PlainGuardNotesSink>(home.path()));
    ViewContext context;
    ViewContext errorContext;
    const auto question = [&clock](const QString& text) {
        PendingApproval::Parts parts;
        parts.id = QString(32, u'q');
        parts.kind = PendingApproval::Kind::question;
        parts.agent = u"claude"_s;
        parts.sessionId = u"q-1"_s;
        parts.project = u"billing"_s;
        parts.toolName = u"AskUserQuestion"_s;
        ApprovalQuestion asked;
        asked.question = u"Which notes?"_s;
        asked.header = u"Pick"_s;
        asked.options = {ApprovalOption{text, std::nullopt}, ApprovalOption{u"Other"_s, text}};
        parts.summary = asked.question;
        parts.createdAt = clock.now - 3;
        parts.expiresAt = clock.now + 600;
        parts.questions = QList<ApprovalQuestion>{asked};
        return PendingApproval(std::move(parts));
    };
    // A session a minute old whose title and last line are `text`.
    const auto session = [&clock](const QString& id, InboxItem::Section section, Agent agent, const QString& text) {
        InboxItem row;
        row.id = id;
        row.section = section;
        row.agent = agent;
        row.title = text;
        row.detail = text;
        row.at = clock.now - 60;
        return row;
    };
    struct Case {
        const char* source;
        std::function<QWidget*(const QString&)> view;
    };
    const QList<Case> cases{
        {"clipboard item",
         [](const QString& text) {
             return new ClipboardRow(ClipboardItem(QUuid::createUuid(), text, 1000, false, std::nullopt), u"Copy"_s,
                                     {}, {}, {}, 1000);
         }},
        {"player title",
         [](const QString& text) {
             return new MusicLine(text, QuillmoorTheme::font(QuillmoorTheme::Font::body), QuillmoorTheme::text(),
                                  Qt::AlignLeft, 2);
         }},
        {"shelf file name",
         [&shelf](const QString& text) {
             ShelfItem item;
             item.id = QUuid::createUuid();
             item.name = text;
             item.byteCount = 12;
             return new ShelfTile(shelf, item, false);
         }},
        {"agent command folder",
         [](const QString& text) {
             return new ApprovalCommandView(ApprovalDetail(ApprovalDetail::Kind::command, u"ls"_s, text, std::nullopt,
                                                           {}, 0, 0, 0, false, false, false),
                                            150);
         }},
        {"agent diff path",
         [](const QString& text) {
             return new ApprovalDiffView(ApprovalDetail(ApprovalDetail::Kind::diff, std::nullopt, std::nullopt, text,
                                                        {u"+added"_s}, 1, 0, 0, false, false, false),
                                         150, std::nullopt);
         }},
        {"sensor source",
         [](const QString& text) {
             SystemTelemetry system;
             system.temperatures = {Temperature{u"CPU"_s, text, 48.5, std::nullopt}};
             return new TemperatureSensorsView(system);
         }},
        {"fleet machine",
         [&](const QString& text) {
             ListedMachine machine;
             machine.id = u"tailscale:peer"_s;
             machine.name = text;
             machine.os = u"linux"_s;
             machine.address = text;
             machine.online = true;
             machine.detail = text;
             machine.sshDestination = u"peer"_s;
             store.setDiagnosticMachines(QList<ListedMachine>{machine});
             return plainGuardHosted(context, new MachinesOverviewView(store));
         }},
        {"machine readings",
         [&](const QString& text) {
             Snapshot snapshot = testing::sampleSnapshot(clock.now, 1, text);
             snapshot.system.cpuCelsius = 61.4;
             snapshot.system.temperatures = {Temperature{text, text, 48.5, std::nullopt}};
             store.receive(snapshot, std::nullopt);
             return plainGuardHosted(context, new MachinesPane(store, MachinesPane::RefreshSteps{}));
         }},
        {"audio device name",
         [&](const QString& text) {
             audio.setDevices({AudioDevice{1, u"out"_s, text, AudioDevice::Transport::usb, 0, 2},
                               AudioDevice{2, u"in"_s, text, AudioDevice::Transport::usb, 1, 0}});
             audio.setDefaultOutput(1);
             return plainGuardHosted(context, new AudioPane(audio));
         }},
        {"agent question option",
         [&](const QString& text) {
             return plainGuardHosted(context, new ApprovalQuestionActions(question(text), center, store, false));
         }},
        {"approval error",
         [&](const QString& text) {
             ApprovalVisualState shown;
             shown.error = text;
             errorContext.setApprovalVisualState(shown);
             return plainGuardHosted(errorContext, new ApprovalCard(question(u"Notes"_s), center, store));
         }},
        {"note title",
         [&](const QString& text) {
             QuickNotes filed;
             filed.sent = {QuickNote{QUuid::createUuid(), text + u"\nmore"_s, clock.now, clock.now}};
             notes.setNotes(filed);
             return plainGuardHosted(context, new NotesPane(notes));
         }},
        {"session title",
         [&](const QString& text) {
             return new WorkingRow(session(u"t1"_s, InboxItem::Section::working, Agent::claude, text), clock.now,
                                   InboxRowActions{}, Curtain{});
         }},
        {"session needing the user",
         [&](const QString& text) {
             return new AttentionCard(session(u"t2"_s, InboxItem::Section::needsYou, Agent::codex, text), clock.now,
                                      InboxRowActions{}, Curtain{});
         }},
        {"a widget built without a helper",
         [](const QString& text) {
             auto* host = new QWidget;
             auto* label = new QLabel(text, host);
             label->setToolTip(text);
             (new QVBoxLayout(host))->addWidget(label);
             return host;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const std::unique_ptr<QWidget> view(c.view(outside()));
        expectTipsPlain(view.get(), outside());
        QToolTip::hideText();
    }
    // A right-to-left override in outside text is shown, never obeyed: every tip on
    // hover, and the names the shelf and the clipboard draw themselves.
    const QString turning = u"report\u202Efdp.exe"_s;
    const QString shown = u"report\u27E8RLO\u27E9fdp.exe"_s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const std::unique_ptr<QWidget> view(c.view(turning));
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->resize(view->sizeHint().expandedTo(QSize(360, 60)));
        view->show();
        QCoreApplication::processEvents();
        QList<QWidget*> all = view->findChildren<QWidget*>();
        all << view.get();
        for (QWidget* widget : std::as_const(all)) {
            if (!widget->isVisible() || !widget->toolTip().contains(u"report"_s))
                continue;
            plainGuardHover(widget);
            QLabel* tip = plainGuardShownTip();
            ASSERT_NE(tip, nullptr);
            EXPECT_FALSE(testing::shownText(tip).contains(QChar(0x202E)));
            EXPECT_TRUE(testing::shownText(tip).contains(shown)) << testing::shownText(tip).toStdString();
            QToolTip::hideText();
        }
        // What each view draws and reads out: labels, the one-line texts views paint
        // themselves, and the names a screen reader gets.
        QStringList texts;
        QStringList obeyed;
        for (QWidget* widget : std::as_const(all)) {
            QStringList own;
            if (const auto* label = qobject_cast<QLabel*>(widget))
                own << testing::shownText(label);
            if (const auto* line = qobject_cast<ElidedText*>(widget))
                own << line->text();
            if (const auto* line = qobject_cast<MusicLine*>(widget))
                own << line->text();
            if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget))
                own << accessible->text(QAccessible::Name);
            for (const QString& text : std::as_const(own))
                if (text.contains(QChar(0x202E)))
                    obeyed << QString::fromLatin1(widget->metaObject()->className()) + u' ' + widget->objectName() +
                                  u": "_s + text;
            texts << own;
        }
        // Pictures of a few, on the panel's black, for looking at.
        if (const QString source = QString::fromLatin1(c.source);
            source == u"session title"_s || source == u"player title"_s) {
            QImage image(view->size() * 2, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2);
            image.fill(Qt::black);
            view->render(&image, {}, {}, QWidget::DrawChildren);
            QDir().mkpath(QString::fromUtf8(QUILLMOOR_GALLERY_DIR));
            image.save(QString::fromUtf8(QUILLMOOR_GALLERY_DIR) + u"/outside-text-"_s +
                       QString(source).replace(u' ', u'-') + u"@2x.png"_s);
        }
        if (QString::fromLatin1(c.source) != u"a widget built without a helper"_s) {
            // A source some views keep for their tips only need not be drawn at all.
            if (QString::fromLatin1(c.source) != u"sensor source"_s) {
                EXPECT_TRUE(texts.join(u'|').contains(shown)) << texts.join(u'|').toStdString();
            }
            EXPECT_TRUE(obeyed.isEmpty()) << obeyed.join(u'\n').toStdString();
        }
        QToolTip::hideText();
    }
    store.stop();
    testing::settle(store);
}

TEST_F(PlainTextGuardTest, MessageBoxesAndHelpShowOutsideTextAsWritten) {
    const testing::HangGuard guard("showing markup from outside");
    QMessageBox box(QMessageBox::Warning, u"Quillmoor"_s, outside());
    box.setInformativeText(outside());
    box.setAttribute(Qt::WA_DontShowOnScreen);
    box.show();
    QCoreApplication::processEvents();
    int quoting = 0;
    for (QLabel* label : box.findChildren<QLabel*>()) {
        if (!label->text().contains(u"Meeting"_s))
            continue;
        ++quoting;
        EXPECT_EQ(testing::shownText(label), outside());
    }
    EXPECT_EQ(quoting, 2);
    box.hide();
    EXPECT_FALSE(m_watch->opened());
}

// Each place in the app's code where Qt may read a text as markup, beside what the guard
// covers: a label made rich text on purpose, a document given HTML or Markdown, a tip or
// help shown without the guard's event. Each was checked to quote only escaped or fixed
// text; a new one fails here until it has been checked and named.
TEST(PlainTextGuard, OnlyCheckedPlacesInTheAppReadMarkup) {
    static const QStringList ways{u"Qt::RichText"_s,        u"Qt::MarkdownText"_s,      u"Qt::AutoText"_s,
                                  u"setHtml("_s,            u"insertHtml("_s,           u"appendHtml("_s,
                                  u"setMarkdown("_s,        u"fromHtml("_s,             u"QTextBrowser"_s,
                                  u"QToolTip::showText"_s,  u"QWhatsThis::showText"_s,  u"setAcceptRichText(true"_s,
                                  u"QStaticText"_s,         u"mightBeRichText"_s};
    const QStringList checked{
        // Escapes what it quotes, for its line height.
        u"app/ui/module_chrome.cpp Qt::RichText"_s,
        u"app/settings_pages/usage_settings_group.cpp Qt::RichText"_s,
        // Quotes only the app's own translated sentence.
        u"app/views/inbox/quiet_offline_states.cpp Qt::RichText"_s,
        // The guard itself, and its header's word on rich labels.
        u"app/ui/plain_text_guard.h Qt::RichText"_s,
        u"app/ui/plain_text_guard.cpp QToolTip::showText"_s,
        u"app/ui/plain_text_guard.cpp QWhatsThis::showText"_s,
        u"app/ui/plain_text_guard.cpp Qt::AutoText"_s,
        u"app/ui/plain_text_guard.cpp mightBeRichText"_s,
    };
    QStringList found;
    const QString root = QStringLiteral(QUILLMOOR_SOURCE_DIR);
    QDirIterator it(root + u"/app"_s, {u"*.cpp"_s, u"*.h"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        for (const QString& way : ways)
            if (text.contains(way))
                found << path.mid(root.size() + 1) + u' ' + way;
    }
    found.sort();
    QStringList expected = checked;
    expected.sort();
    EXPECT_EQ(found.join(u'\n').toStdString(), expected.join(u'\n').toStdString());
}

TEST(PlainTextGuard, TipTextRendersToTheCharactersGiven) {
    const QStringList texts{u"plain words"_s, u"<b>bold</b>"_s, u"&lt;tag&gt;"_s, u"two\nlines  spaced"_s,
                            u"<img src=\"/dev/null\">"_s};
    for (const QString& text : texts) {
        const QString shown = PlainTextGuard::tipShowing(text);
        QLabel label(shown);
        EXPECT_EQ(testing::shownText(&label), text) << text.toStdString();
    }
}

}  // namespace
}  // namespace quillmoor
