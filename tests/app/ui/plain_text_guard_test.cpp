#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>
#include <QtGui/QHelpEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/shelf/shelf_controller.h"
#include "app/ui/plain_text_guard.h"
#include "app/ui/quillmoor_theme.h"
#include "app/views/approvals/approval_command_view.h"
#include "app/views/approvals/approval_diff_view.h"
#include "app/views/clipboard/clipboard_row.h"
#include "app/views/machines/temperature_sensors_view.h"
#include "app/views/music/music_line.h"
#include "app/views/shelf/shelf_tile.h"
#include "core/foundation/preferences.h"
#include "support/hang_guard.h"
#include "support/shown_text.h"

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

    // Every widget under `root` that quotes the outside text in its tooltip shows it, on
    // hover, exactly as written, and nothing under `root` read the FIFO.
    void expectTipsPlain(QWidget* root, const QString& text) {
        m_watch->forget();
        root->setAttribute(Qt::WA_DontShowOnScreen);
        root->resize(root->sizeHint().expandedTo(QSize(360, 60)));
        root->show();
        QCoreApplication::processEvents();
        QList<QWidget*> quoting;
        QList<QWidget*> all = root->findChildren<QWidget*>();
        all << root;
        for (QWidget* widget : std::as_const(all))
            if (widget->toolTip().contains(text))
                quoting << widget;
        ASSERT_FALSE(quoting.isEmpty()) << "nothing under the view quotes the outside text";
        for (QWidget* widget : quoting) {
            SCOPED_TRACE(widget->metaObject()->className());
            if (!widget->isVisible())
                continue;
            plainGuardHover(widget);
            QLabel* tip = plainGuardShownTip();
            ASSERT_NE(tip, nullptr);
            EXPECT_EQ(testing::shownText(tip), widget->toolTip());
        }
        // Labels and accessible names that quote it are plain too.
        for (QLabel* label : root->findChildren<QLabel*>()) {
            if (!label->isWindow() && label->text().contains(u'<'))
                EXPECT_EQ(testing::shownText(label), label->text());
        }
        EXPECT_FALSE(m_watch->opened()) << "rich text opened the FIFO named in an <img>";
    }

    QTemporaryDir m_temp;
    QString m_fifo;
    std::unique_ptr<PlainGuardFifoWatch> m_watch;
};

TEST_F(PlainTextGuardTest, EveryOutsideSourceShowsItsTooltipAsWritten) {
    const testing::HangGuard guard("hovering markup from outside");
    Preferences defaults = Preferences::inMemory();
    ShelfController shelf(std::nullopt, defaults);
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
