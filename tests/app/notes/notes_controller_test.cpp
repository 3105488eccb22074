/*
 * Drives the notes controller from typing to a filed note. A draft is saved to in-memory
 * preferences when a fake clock says so, and send() hands it to a sink that writes an HTML file
 * below a temporary home. The fixture owns these pieces and make() joins them to a controller.
 * Delays pass only when a test advances the clock, but real writes run on a worker pool, so a test
 * waits for the answer before it looks at the status, the draft or the disk. One test uses a sink
 * that answers on demand instead.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QThreadPool>

#include "app/controllers/notes/notes_controller.h"
#include "app/platform/background_pool.h"
#include "app/platform/notes_sink.h"
#include "core/foundation/preferences.h"
#include "support/fake_timers.h"
#include "support/hang_guard.h"
#include "support/pool_stall.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// A sink whose writes wait until the test answers for them.
class HeldNotesSink final : public NotesSink {
public:
    using NotesSink::NotesSink;
    // The two lists grow together, one entry for each call of file(), until a test takes an answer
    // out to run it.
    QList<std::pair<QuickNote, QString>> filed;
    QList<std::function<void(bool)>> answers;
    // Returns without calling done, which keeps the controller sending until the test runs the
    // stored callback with true or false.
    void file(const QuickNote& note, const QString& folder, std::function<void(bool)> done) override {
        filed.append({note, folder});
        answers.append(std::move(done));
    }
};

class NotesControllerTest : public ::testing::Test {
protected:
    testing::TempHome m_home;
    Preferences m_defaults = Preferences::inMemory();
    std::shared_ptr<FakeTimers> m_timers = std::make_shared<FakeTimers>(1000);
    // Built from m_home, so it must stay declared below it: members are initialized in the order
    // they are declared.
    QString m_root = m_home.path() + u"/Documents/Notes"_s;

    std::unique_ptr<NotesController> make(std::shared_ptr<NotesSink> sink = {}) {
        // No sink given means the real one, writing below m_root.
        if (!sink)
            sink = std::make_shared<NotesSink>(m_root);
        // The clock function holds its own share of the timers, so the time the controller reads
        // and the delays it waits for come from one source and move together.
        return std::make_unique<NotesController>(m_defaults, std::move(sink), m_timers,
                                                 [timers = m_timers] { return timers->now(); });
    }

    // Waits for a real write on the worker pool to answer.
    static void waitForSend(const NotesController& notes) {
        // The loop has no limit of its own. It must keep handling events for the answer to arrive
        // and sending() to turn false; the guard is there for a write that never answers.
        testing::HangGuard guard("a note's write");
        while (notes.sending())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }

    static QByteArray contents(const QString& path) {
        // A file that is missing or cannot be opened reads as empty, so a contains() check on it
        // simply fails.
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(NotesControllerTest, ALongPasteKeepsTwentyThousandCharacters) {
    auto notes = make();
    // The text is 5,000 characters too long. A size of 20,000 afterwards shows that it is cut, not
    // refused, which would leave the draft empty.
    notes->setDraft(QString(25'000, u'x'));
    EXPECT_EQ(notes->draft().size(), 20'000);
}

TEST_F(NotesControllerTest, ABurstOfEditsIsSavedOnceAfterTheLast) {
    auto notes = make();
    // The edits fall at 0, 0.3 and 0.6 s and the clock stops at 0.9 s. Each edit restarts the
    // wait, so one timer is pending, not three.
    for (const QString& text : {u"a"_s, u"ab"_s, u"abc"_s}) {
        notes->setDraft(text);
        m_timers->advance(0.3);
    }
    EXPECT_FALSE(m_defaults.contains(u"quickNotes"_s));
    EXPECT_EQ(m_timers->pending(), 1);
    // Now 0.3 + 0.49 = 0.79 s after the last edit, just short of the 0.8 s delay; the 0.02 s that
    // follow bring it to 0.81 s.
    m_timers->advance(0.49);
    EXPECT_FALSE(m_defaults.contains(u"quickNotes"_s));
    m_timers->advance(0.02);
    EXPECT_EQ(m_defaults.data(u"quickNotes"_s), QByteArray(R"({"draft":"abc","sent":[]})"));
    EXPECT_FALSE(notes->draftSavePending());
}

// Steady typing with no pause of 0.8 s is still saved, two seconds after the first key
// that was not, so a crash while typing loses no more than that.
TEST_F(NotesControllerTest, SteadyTypingIsSavedTwoSecondsAfterItsFirstUnsavedKey) {
    auto notes = make();
    QString text;
    // Keys come 0.3 s apart, so the quiet delay never runs out and only the limit counted from the
    // first key can cause a save.
    for (int key = 0; key < 6; ++key) {  // 0.0 to 1.5 s
        notes->setDraft(text += u'k');
        m_timers->advance(0.3);
    }
    EXPECT_FALSE(m_defaults.contains(u"quickNotes"_s)) << "before two seconds";
    notes->setDraft(text += u'k');  // 1.8 s
    m_timers->advance(0.21);         // 2.01 s
    // All seven keys are in it, though the last was typed only 0.21 s before.
    EXPECT_EQ(m_defaults.data(u"quickNotes"_s), QByteArray(R"({"draft":"kkkkkkk","sent":[]})"));
    // The next keys start a new wait.
    notes->setDraft(text += u'k');
    // The save also ended the two second limit, so this key is pending again and goes through the
    // ordinary delay.
    EXPECT_TRUE(notes->draftSavePending());
    m_timers->advance(NotesController::saveDelay + 0.01);
    EXPECT_EQ(m_defaults.data(u"quickNotes"_s), QByteArray(R"({"draft":"kkkkkkkk","sent":[]})"));
}

TEST_F(NotesControllerTest, TheFolderFallsBackWhenBlankAndIsKeptAsTyped) {
    auto notes = make();
    EXPECT_EQ(notes->folderName(), u"Quillmoor"_s);
    // Whitespace alone counts as blank, but spaces around real text are kept, both in the name and
    // in the preferences.
    notes->setFolder(u"  \n"_s);
    EXPECT_EQ(notes->folderName(), u"Quillmoor"_s);
    EXPECT_EQ(NotesController::savedLine(notes->folderName()), u"Saved to Notes · Quillmoor"_s);
    notes->setFolder(u" Work "_s);
    EXPECT_EQ(notes->folderName(), u" Work "_s);
    EXPECT_EQ(m_defaults.string(u"notesFolder"_s), u" Work "_s);
}

TEST_F(NotesControllerTest, ASentNoteIsAFileOfItsTitleAndEscapedLines) {
    auto notes = make();
    // The first line supplies the title, the heading and the file name; the second holds
    // characters that must be escaped in HTML.
    notes->setDraft(u"Title\nline <b> & \"so\""_s);
    notes->send();
    EXPECT_TRUE(notes->sending());
    waitForSend(*notes);
    EXPECT_EQ(notes->status(), u"Saved to Notes · Quillmoor"_s);
    EXPECT_EQ(notes->draft(), QString());
    ASSERT_EQ(notes->notes().sent.size(), 1);
    EXPECT_EQ(notes->notes().sent.front().title(), u"Title"_s);
    const QString path = m_root + u"/Quillmoor/Title.html"_s;
    const QByteArray file = contents(path);
    EXPECT_TRUE(file.contains("<title>Title</title>")) << file.toStdString();
    EXPECT_TRUE(file.contains("<div><h1>Title</h1></div><div>line &lt;b&gt; &amp; &quot;so&quot;</div>"))
        << file.toStdString();
    struct stat note {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &note), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions.
    EXPECT_EQ(note.st_mode & 0777, 0600u);
    struct stat folder {};
    ASSERT_EQ(::stat(QFile::encodeName(m_root + u"/Quillmoor"_s).constData(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    // Saved at once with the outcome.
    EXPECT_TRUE(m_defaults.data(u"quickNotes"_s)->contains("\"sentAt\""));
}

// A notes folder the user made keeps its mode (shared, or group-writable for a synced
// team folder); only folders the app makes are owner-only.
TEST_F(NotesControllerTest, TheUsersOwnFoldersKeepTheirModes) {
    const struct {
        const char* kind;
        mode_t root;
        mode_t folder;  // 0: made by the app
    } cases[] = {
        {"shared notes folder", 0755, 0},
        {"team notes folder", 02775, 0},
        {"both made by the user", 0750, 0770},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // Starting empty matters for the name too: a Plan.html left by the case before would push
        // this note to "Plan 2.html".
        QDir(m_home.path() + u"/Documents"_s).removeRecursively();
        const QString folder = m_root + u"/Quillmoor"_s;
        // Without a folder mode only the root is made, and the app has to create Quillmoor itself.
        // With one, mkpath makes the root on the way.
        ASSERT_TRUE(QDir().mkpath(c.folder ? folder : m_root));
        // Set by chmod because the mode given when a folder is made is filtered by the umask.
        ASSERT_EQ(::chmod(QFile::encodeName(m_root).constData(), c.root), 0);
        if (c.folder) {
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.folder), 0);
        }
        auto notes = make();
        notes->setDraft(u"Plan"_s);
        notes->send();
        waitForSend(*notes);
        EXPECT_EQ(notes->status(), u"Saved to Notes · Quillmoor"_s);
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(m_root).constData(), &info), 0);
        // The wider mask keeps the set-group-ID bit of 02775, which 0777 would drop from the
        // comparison.
        EXPECT_EQ(info.st_mode & 07777, c.root);
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
        // On Linux a folder made inside a set-group-ID folder inherits that bit, so exactly 0700
        // means the app's own folder must not keep it.
        EXPECT_EQ(info.st_mode & 07777, c.folder ? c.folder : 0700u);
        EXPECT_TRUE(QFileInfo::exists(folder + u"/Plan.html"_s));
    }
}

TEST_F(NotesControllerTest, ASentNoteIsFiledWhileOtherWorkHoldsEveryThread) {
    struct Case {
        const char* name;
        QThreadPool* stuck;
    };
    const QList<Case> cases{
        {"Qt's global pool", QThreadPool::globalInstance()},
        {"the approval scans", BackgroundPools::approvalScans().threads()},
        {"the approval answers", BackgroundPools::approvalAnswers().threads()},
        {"the images", BackgroundPools::images().threads()},
        {"the machines", BackgroundPools::machines().threads()},
    };
    auto notes = make();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives to the end of this turn of the loop, so the pool is held through both the send and
        // the wait for it.
        const testing::PoolStall stall(c.stuck);
        // A new number for each case gives a new file name, so an earlier case's file cannot
        // satisfy the check below.
        const QString title = u"Note %1"_s.arg(++n);
        notes->setDraft(title + u"\nbody"_s);
        notes->send();
        waitForSend(*notes);
        EXPECT_EQ(notes->status(), u"Saved to Notes · Quillmoor"_s);
        EXPECT_TRUE(QFileInfo::exists(m_root + u"/Quillmoor/"_s + title + u".html"_s));
    }
}

TEST_F(NotesControllerTest, TwoNotesOfOneTitleAreTwoFiles) {
    auto notes = make();
    for (const QString& text : {u"Plan\nfirst"_s, u"Plan\nsecond"_s, u"Plan\nthird"_s}) {
        notes->setDraft(text);
        notes->send();
        // Needed between sends: a send made while another is running does nothing, and the later
        // notes would not be filed.
        waitForSend(*notes);
    }
    // A taken name gets " 2", then " 3", and the files already there keep their own text.
    EXPECT_TRUE(contents(m_root + u"/Quillmoor/Plan.html"_s).contains("<div>first</div>"));
    EXPECT_TRUE(contents(m_root + u"/Quillmoor/Plan 2.html"_s).contains("<div>second</div>"));
    EXPECT_TRUE(contents(m_root + u"/Quillmoor/Plan 3.html"_s).contains("<div>third</div>"));
    // No temporary is left behind.
    EXPECT_EQ(QDir(m_root + u"/Quillmoor"_s).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST_F(NotesControllerTest, FolderAndFileNamesStayInsideTheNotesFolder) {
    const QString e200 = QString(100, QChar(0xE9));  // 200 bytes of "é"
    // Slashes, null characters and leading dots turn into hyphens, while later dots stay, as in
    // "a.b.". The limit is 200 bytes of UTF-8, cut between whole characters: e200 fits exactly and
    // loses the added z. With 99 é (198 bytes) an e and its mark need 3 more, 201 in all, so both
    // go. When nothing usable is left, the name is Quillmoor.
    const struct {
        QString text;
        QString name;
    } cases[] = {
        {u"../x"_s, u"---x"_s},
        {u".profile"_s, u"-profile"_s},  // never a hidden name
        {u"...x"_s, u"---x"_s},
        {u"a.b."_s, u"a.b."_s},
        {u"e"_s + QString(150, QChar(0x0301)), u"Quillmoor"_s},  // one character longer than a name
        {u".."_s, u"Quillmoor"_s},
        {u"."_s, u"Quillmoor"_s},
        {u"a/b"_s + QChar(0) + u"c"_s, u"a-b-c"_s},
        {e200 + u"z"_s, e200},
        {QString(99, QChar(0xE9)) + u"e\u0301"_s, QString(99, QChar(0xE9))},  // a base letter keeps its mark
        {u"Plan"_s, u"Plan"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NotesSink::safeName(c.text), c.name) << c.text.toStdString();

    auto notes = make();
    notes->setFolder(u"../x"_s);
    notes->setDraft(u"../../escape"_s);
    notes->send();
    waitForSend(*notes);
    // Only the leading dots and the slashes of "../../escape" are replaced. The inner ".." stays,
    // and without a slash beside it is just part of a name.
    EXPECT_TRUE(QFileInfo::exists(m_root + u"/---x/---..-escape.html"_s));
    EXPECT_FALSE(QFileInfo::exists(m_home.path() + u"/Documents/x"_s));
}

// Titles and folders that would make a hidden note, or file it in the Notes folder itself.
TEST_F(NotesControllerTest, NotesAreNeverHiddenNorFiledOutsideTheirFolder) {
    const QString wide = u"e"_s + QString(150, QChar(0x0301));  // one character of 301 bytes
    const struct {
        QString folder;
        QString title;
        QString file;
    } cases[] = {
        {u"Work"_s, u".profile"_s, u"Work/-profile.html"_s},
        {u"Work"_s, u"..plan"_s, u"Work/--plan.html"_s},
        {u"Work"_s, wide, u"Work/Quillmoor.html"_s},
        {wide, u"Plan"_s, u"Quillmoor/Plan.html"_s},
        {u".secret"_s, u"Plan"_s, u"-secret/Plan.html"_s},
    };
    auto notes = make();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        notes->setFolder(c.folder);
        notes->setDraft(c.title + u"\nbody"_s);
        notes->send();
        waitForSend(*notes);
        // The status uses the folder name as typed, while the file lies under the name made from
        // it, such as "-secret" for ".secret".
        EXPECT_EQ(notes->status(), NotesController::savedLine(notes->folderName()));
        EXPECT_TRUE(contents(m_root + u'/' + c.file).contains("<div>body</div>"));
    }
    // Nothing hidden anywhere, and no note in the Notes folder itself.
    QStringList hidden;
    // Hidden has to be asked for: without it the iterator skips dot names and the check would pass
    // without seeing them.
    QDirIterator all(m_root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                     QDirIterator::Subdirectories);
    while (all.hasNext()) {
        const QFileInfo entry(all.next());
        // Two things count as stray: a name starting with a dot at any depth, and a file directly
        // in the root. Folders directly in the root are expected.
        if (entry.fileName().startsWith(u'.') || (entry.isFile() && entry.absolutePath() == QDir(m_root).absolutePath()))
            hidden << entry.filePath();
    }
    EXPECT_TRUE(hidden.isEmpty()) << hidden.join(u", "_s).toStdString();
}

// The notes folder (or the Notes folder above it) kept as the user's own link to a folder
// of the user's (notes on another disk, a synced folder) is followed: the note is filed
// there, the link stays, and the folder keeps its mode. A link to another user's folder
// is not written into: the note stays a draft.
TEST_F(NotesControllerTest, TheUsersOwnLinkedNotesFolderIsFollowedAndKeepsItsMode) {
    const QString shared = m_home.path() + u"/shared"_s;
    const struct {
        QString link;
        bool othersFolder;
        // Where the note must turn up, given through the real folder and not the link; empty when
        // nothing may be written.
        QString filed;
    } cases[] = {
        {m_root, false, shared + u"/Quillmoor/Private plan.html"_s},
        {m_root + u"/Quillmoor"_s, false, shared + u"/Private plan.html"_s},
        {m_root + u"/Quillmoor"_s, true, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link.toStdString() + (c.othersFolder ? " to another user's folder" : ""));
        // The case before left its link here, and QFile::link does not replace an existing entry,
        // so the link and its target are both made afresh.
        QDir(m_home.path() + u"/Documents"_s).removeRecursively();
        QDir(shared).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(shared));
        ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0755), 0);
        if (c.othersFolder) {
            if (::geteuid() != 0)
                continue;  // giving the folder away needs root
            ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), 65534, 65534), 0);
        }
        // Makes only what lies above the link: Documents when the Notes folder is the link, and a
        // real Notes folder when Quillmoor is.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(c.link).absolutePath()));
        ASSERT_TRUE(QFile::link(shared, c.link));
        auto notes = make();
        notes->setDraft(u"Private plan"_s);
        notes->send();
        waitForSend(*notes);
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(shared).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0755u);
        // Fails if the link was replaced by a real folder of the same name.
        EXPECT_TRUE(QFileInfo(c.link).isSymLink());
        if (c.othersFolder) {
            EXPECT_EQ(notes->status(), u"Notes didn’t save this note. Your draft is still here."_s);
            EXPECT_EQ(notes->draft(), u"Private plan"_s);
            // Hidden entries are listed as well, so a leftover temporary would fail this too.
            EXPECT_TRUE(QDir(shared).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
        } else {
            EXPECT_EQ(notes->status(), NotesController::savedLine(notes->folderName()));
            EXPECT_TRUE(contents(c.filed).contains("Private plan")) << c.filed.toStdString();
        }
    }
}

TEST_F(NotesControllerTest, AFailedWriteKeepsTheDraftAndSaysSo) {
    // A file where the notes folder should be: nothing can be made below it, not even by root.
    QDir().mkpath(m_home.path() + u"/Documents"_s);
    QFile blocker(m_root);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto notes = make();
    notes->setDraft(u"Keep me"_s);
    notes->send();
    waitForSend(*notes);
    EXPECT_EQ(notes->status(), u"Notes didn’t save this note. Your draft is still here."_s);
    EXPECT_EQ(notes->draft(), u"Keep me"_s);
    EXPECT_TRUE(notes->notes().sent.isEmpty());
    notes->setDraft(u"Keep me!"_s);
    // The failure message lasts until the next edit, which clears it.
    EXPECT_FALSE(notes->status());
}

TEST_F(NotesControllerTest, SavingLastsUntilTheWriteAnswersAndLaterTypingStays) {
    auto sink = std::make_shared<HeldNotesSink>(m_root);
    auto notes = make(sink);
    notes->setDraft(u"Call Sam"_s);
    notes->send();
    notes->send();  // a second send while the first runs does nothing
    ASSERT_EQ(sink->filed.size(), 1);
    EXPECT_EQ(sink->filed.front().second, u"Quillmoor"_s);
    // The text being sent is still the start of this draft. On success that part and the blank
    // lines after it are removed, leaving "Buy milk".
    notes->setDraft(u"Call Sam\n\nBuy milk"_s);
    m_timers->advance(3600);  // however long the write takes, it is not given up on
    EXPECT_TRUE(notes->sending());
    // Runs the controller's callback right here, so the outcome can be checked at once without
    // handling events.
    sink->answers.takeFirst()(true);
    EXPECT_FALSE(notes->sending());
    EXPECT_EQ(notes->draft(), u"Buy milk"_s);
    EXPECT_EQ(notes->notes().sent.front().text, u"Call Sam"_s);
}

TEST_F(NotesControllerTest, StoredNotesThatDoNotDecodeAreKeptAside) {
    const struct {
        // Three unreadable forms: a string instead of bytes, JSON whose draft is a number, and
        // bytes that are not JSON.
        QVariant stored;
    } cases[] = {{QVariant(u"an old plain note"_s)}, {QVariant(QByteArray("{\"draft\": 3}"))},
                 {QVariant(QByteArray("not json"))}};
    for (const auto& c : cases) {
        Preferences defaults = Preferences::inMemory();
        defaults.setValue("quickNotes", c.stored);
        // Built directly because make() is tied to m_defaults, and each case needs preferences of
        // its own.
        NotesController notes(defaults, std::make_shared<NotesSink>(m_root), m_timers);
        EXPECT_EQ(notes.draft(), QString());
        notes.setDraft(u"new"_s);
        // Saves now; the clock is not advanced in this test, so the delayed save would not come.
        notes.persist();
        // The old value has to survive under a second key, since the new notes take over
        // quickNotes.
        EXPECT_EQ(defaults.value(u"quickNotesUnreadable"_s), c.stored);
        EXPECT_EQ(defaults.data(u"quickNotes"_s), QByteArray(R"({"draft":"new","sent":[]})"));
    }
    // Readable notes are read, and nothing is set aside.
    m_defaults.setData("quickNotes", QByteArray(R"({"draft":"kept","sent":[]})"));
    auto notes = make();
    EXPECT_EQ(notes->draft(), u"kept"_s);
    notes->persist();
    EXPECT_FALSE(m_defaults.contains(u"quickNotesUnreadable"_s));
}

}  // namespace
}  // namespace quillmoor
