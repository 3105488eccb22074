#include "app/platform/notes_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTextBoundaryFinder>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>

#include "app/platform/background_pool.h"
#include "core/foundation/paths.h"
#include "core/foundation/private_files.h"
#include "core/foundation/unicode_text.h"

Q_LOGGING_CATEGORY(lcNotesSink, "app.quillmoor.Notes")

namespace quillmoor {

namespace {

// Closes a descriptor when it goes out of scope.
class NotesDescriptor {
public:
    explicit NotesDescriptor(int fd) : m_fd(fd) {}
    ~NotesDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    NotesDescriptor(const NotesDescriptor&) = delete;
    NotesDescriptor& operator=(const NotesDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

bool writeAllNotesBytes(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// A new notes folder is owner-only; one the user made (shared, or group-writable for a
// synced team folder) keeps its mode. The user's own link to a folder of the user's (notes
// kept on another disk, or in a synced folder) is followed, as the data folder is; any
// other link is refused.
bool makeNotesFolder(const QString& path) {
    return PrivateFiles::makePrivateFolder(path, PrivateFiles::ExistingFolder::keepMode,
                                           PrivateFiles::FolderLink::followOwn);
}

}  // namespace

NotesSink::NotesSink(QString root, QObject* parent) : QObject(parent), m_root(std::move(root)) {}

QString NotesSink::defaultRoot() {
    return paths::documentsDirectory() + QStringLiteral("/Notes");
}

QString NotesSink::safeName(const QString& text) {
    QString name = text;
    for (QChar& c : name) {
        if (c == u'/' || c == QChar(0))
            c = u'-';
    }
    if (name.isEmpty() || name == QLatin1StringView(".") || name == QLatin1StringView(".."))
        return QStringLiteral("Quillmoor");
    // A note or folder is never hidden from the file manager.
    for (QChar& c : name) {
        if (c != u'.')
            break;
        c = u'-';
    }
    if (utf8Length(name) <= nameBytes)
        return name;
    // Whole characters only, so the name stays valid UTF-8 and no mark loses its base.
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, name);
    qsizetype end = 0;
    for (qsizetype next = boundaries.toNextBoundary(); next > 0; next = boundaries.toNextBoundary()) {
        if (utf8Length(QStringView(name).first(next)) > nameBytes)
            break;
        end = next;
    }
    // A first character longer than a whole name leaves nothing to name it by.
    return end > 0 ? name.first(end) : QStringLiteral("Quillmoor");
}

QString NotesSink::folderPath(const QString& root, const QString& folder) {
    return root + u'/' + safeName(folder);
}

QByteArray NotesSink::document(const QuickNote& note) {
    return QByteArrayLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>") +
           note.title().toHtmlEscaped().toUtf8() + QByteArrayLiteral("</title></head>\n<body>") +
           note.notesHTML().toUtf8() + QByteArrayLiteral("</body></html>\n");
}

QString NotesSink::write(const QString& root, const QuickNote& note, const QString& folder) {
    const QString directory = folderPath(root, folder);
    if (!makeNotesFolder(root) || !makeNotesFolder(directory)) {
        qCWarning(lcNotesSink) << "The notes folder could not be made";
        return {};
    }
    // Everything below happens relative to the folder as opened: the user's own folder,
    // reached through the user's own link or none.
    const NotesDescriptor dir(::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0)
        return {};
    struct stat opened {};
    if (::fstat(dir.get(), &opened) != 0 || opened.st_uid != ::geteuid()) {
        qCWarning(lcNotesSink) << "The notes folder belongs to another user:" << directory;
        return {};
    }
    const QByteArray temporary =
        ".quillmoor-note-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16) + ".tmp";
    {
        const NotesDescriptor file(::openat(dir.get(), temporary.constData(),
                                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file.get() < 0)
            return {};
        if (!writeAllNotesBytes(file.get(), document(note)) || ::fsync(file.get()) != 0) {
            ::unlinkat(dir.get(), temporary.constData(), 0);
            return {};
        }
    }
    // link(2) fails on an existing name, so a note already there is never replaced.
    const QString stem = safeName(note.title());
    QString written;
    for (int attempt = 1; attempt <= nameAttempts; ++attempt) {
        const QString name = stem + (attempt == 1 ? QString() : u' ' + QString::number(attempt)) + u".html";
        const QByteArray encoded = QFile::encodeName(name);
        if (::linkat(dir.get(), temporary.constData(), dir.get(), encoded.constData(), 0) == 0) {
            written = directory + u'/' + name;
            break;
        }
        if (errno != EEXIST)
            break;
    }
    ::unlinkat(dir.get(), temporary.constData(), 0);
    if (!written.isEmpty())
        ::fsync(dir.get());
    else
        qCWarning(lcNotesSink) << "A note could not be filed:" << qt_error_string(errno);
    return written;
}

void NotesSink::file(const QuickNote& note, const QString& folder, std::function<void(bool)> done) {
    QPointer<NotesSink> self(this);
    BackgroundPools::notes().start([root = m_root, note, folder, done = std::move(done), self]() mutable {
        const bool saved = !write(root, note, folder).isEmpty();
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [self, done = std::move(done), saved] {
                if (self && done)
                    done(saved);
            },
            Qt::QueuedConnection);
    });
}

bool NotesSink::openFolder(const QString& folder) {
    const QString directory = folderPath(m_root, folder);
    if (!makeNotesFolder(m_root) || !makeNotesFolder(directory))
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(directory));
}

}  // namespace quillmoor

#include "moc_notes_sink.cpp"
