#include "app/platform/calendar_read_round.h"

#include <algorithm>
#include <csignal>
#include <ctime>
#include <limits>

#include <gio/gio.h>
#include <sys/stat.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QFuture>
#include <QtCore/QLoggingCategory>
#include <QtCore/QThread>

#include "app/platform/process_runner.h"
#include "core/calendar/calendar_agenda.h"
#include "core/foundation/private_files.h"

Q_LOGGING_CATEGORY(lcCalendarRound, "app.quillmoor.Calendar")

namespace quillmoor {

namespace {

// The reader's own exit codes the read tells apart.
constexpr int calendarReaderOutOfMemory = 4;
constexpr int calendarReaderNotListed = 5;
// Seconds a file's time must lie back before its version is trusted to match again.
constexpr qint64 calendarFileSettle = 2;
// Milliseconds a file that already shows must have been left alone before it is read
// again: one written in place may be half written. A later read reads it, and its last
// part shows meanwhile, unless that part is changingReadAfter old: a pause that never
// comes does not keep a file from being read.
constexpr qint64 calendarFileQuiet = 500;

enum class CalendarReadEnd : quint8 { answered, tooSlow, tooMuchMemory, unreadable };

CalendarReadEnd calendarReadEnd(const ProcessRunner::Capture& capture) {
    if (capture.timedOut || (capture.crashed && (capture.status == SIGXCPU || capture.status == SIGKILL)))
        return CalendarReadEnd::tooSlow;
    if ((!capture.crashed && capture.status == calendarReaderOutOfMemory) ||
        (capture.crashed && (capture.status == SIGABRT || capture.status == SIGSEGV || capture.status == SIGBUS)))
        // What libical and GLib do when an allocation fails under the limit.
        return CalendarReadEnd::tooMuchMemory;
    if (capture.crashed || capture.status != 0 || capture.overLimit) {
        if (capture.status != calendarReaderNotListed)
            qCInfo(lcCalendarRound) << "The calendar reader ended with" << capture.status;
        return CalendarReadEnd::unreadable;
    }
    return CalendarReadEnd::answered;
}

QStringList calendarRoundTimes(double from, double to, int budget, double now) {
    return {QString::number(from, 'f', 3), QString::number(to, 'f', 3), QString::number(budget),
            QString::number(now, 'f', 3)};
}

// What tells one state of a file from another: its size, time, inode and device.
QString calendarFileVersion(const struct stat& info) {
    return QString::number(qint64(info.st_size)) + u':' +
           QString::number(qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec) + u':' +
           QString::number(quint64(info.st_ino)) + u':' + QString::number(quint64(info.st_dev));
}

QString calendarRoundFileVersion(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? calendarFileVersion(info) : QString();
}

QString calendarFileKey(const QString& name) {
    return QStringLiteral("file:") + name;
}

QString calendarServiceKey(const QString& uid) {
    return QStringLiteral("service:") + uid;
}

}  // namespace

// ---------------------------------------------------------------- the ledger

QStringList CalendarLedger::names() const {
    std::lock_guard lock(m_namesMutex);
    return m_names;
}

void CalendarLedger::setNames(const QStringList& names) {
    std::lock_guard lock(m_namesMutex);
    if (names == m_names)
        return;
    m_names = names;
    if (m_namesFollower)
        m_namesFollower();
}

void CalendarLedger::setNamesFollower(std::function<void()> follower) {
    std::lock_guard lock(m_namesMutex);
    m_namesFollower = std::move(follower);
}

// ---------------------------------------------------------------- one read

struct CalendarReadRound::Calendar {
    QString key;
    QString name;  // as the status names it
    bool service = false;
    QString path;  // a file's
    QString uid;   // a service calendar's
    QString version;
    bool trusted = false;
    qint64 size = 0;
    bool read = false;  // its part or verdict of this read is in
    std::optional<SkippedCalendar::Why> skipped;  // named in this read only
};

struct CalendarReadRound::Task {
    Calendar* calendar = nullptr;  // none: the service's listing
    bool firstLook = false;
    QFuture<ProcessRunner::Capture> future;
    QElapsedTimer started;
};

CalendarReadRound::CalendarReadRound(Setup setup, std::shared_ptr<CalendarLedger> ledger,
                                     EventSource::Progress progress)
    : m_setup(std::move(setup)), m_ledger(std::move(ledger)), m_progress(std::move(progress)) {}

CalendarReadRound::~CalendarReadRound() {
    // A read that ends early (cancelled) takes its readers with it.
    for (Task& task : m_running)
        task.future.cancel();
}

bool CalendarReadRound::cancelled() const {
    return m_setup.cancellable && g_cancellable_is_cancelled(m_setup.cancellable);
}

// Whether an empty file has been seen empty, unchanged, by an earlier read too: a file
// written in place is empty for a moment, and its time may not say so yet.
bool CalendarReadRound::emptiedFor(const Calendar& calendar) {
    if (calendar.size > 0)
        return true;
    std::lock_guard lock(m_ledger->mutex);
    CalendarLedger::Memory& memory = m_ledger->calendars[calendar.key];
    if (memory.seenEmpty == calendar.version)
        return true;
    memory.seenEmpty = calendar.version;
    return false;
}

// Whether a part of the calendar of this day is there to show.
bool CalendarReadRound::shows(const Calendar& calendar) const {
    std::lock_guard lock(m_ledger->mutex);
    const auto memory = m_ledger->calendars.constFind(calendar.key);
    return memory != m_ledger->calendars.cend() && memory->part && inWindow(*memory->part);
}

// Whether what shows of the calendar was read long enough ago that it is read now even
// while it is being written.
bool CalendarReadRound::overdue(const Calendar& calendar) const {
    std::lock_guard lock(m_ledger->mutex);
    const auto memory = m_ledger->calendars.constFind(calendar.key);
    return memory != m_ledger->calendars.cend() && memory->partReadAt &&
           m_setup.at - *memory->partReadAt >= changingReadAfter;
}

// A cancelled read of another day may still store a part; only this day's count.
bool CalendarReadRound::inWindow(const CalendarLedger::Part& part) const {
    return part.from == m_setup.from && part.to == m_setup.to;
}

EventRead CalendarReadRound::run() {
    if (cancelled())
        return {};
    {
        // Parts of another day are no longer shown.
        std::lock_guard lock(m_ledger->mutex);
        for (auto it = m_ledger->calendars.begin(); it != m_ledger->calendars.end(); ++it) {
            if (it->part && (it->part->from != m_setup.from || it->part->to != m_setup.to)) {
                it->part.reset();
                it->partCurrent = false;
            }
        }
    }
    m_serviceAnswered = m_setup.service && m_ledger->serviceAnswered.load();
    listFolder();
    if (m_setup.service) {
        m_listingWanted = true;
        // Until the listing answers, the service's calendars are the ones it listed last.
        std::lock_guard lock(m_ledger->mutex);
        for (const ServiceCalendar& listed : std::as_const(m_ledger->serviceCalendars)) {
            auto calendar = std::make_shared<Calendar>();
            calendar->key = calendarServiceKey(listed.uid);
            calendar->name = listed.name;
            calendar->service = true;
            calendar->uid = listed.uid;
            // Nothing of it is read until the listing says what changed; meanwhile it
            // shows as it was.
            calendar->version = m_ledger->calendars.value(calendar->key).version;
            calendar->trusted = true;
            calendar->read = true;
            m_calendars.append(calendar);
        }
    }
    publish();

    QElapsedTimer overall;
    overall.start();
    const auto mayStart = [&] { return overall.elapsed() < m_setup.limits.overall; };
    for (;;) {
        if (cancelled())
            return {};
        while (m_running.size() < std::max(1, m_setup.limits.atOnce) && mayStart() && startNext()) {
        }
        if (m_running.isEmpty())
            break;
        bool changed = false;
        for (qsizetype i = 0; i < m_running.size();) {
            Task& task = m_running[i];
            if (task.future.isFinished()) {
                Task done = m_running.takeAt(i);
                settle(done);
                changed = true;
                continue;
            }
            if (task.firstLook && task.started.elapsed() >= m_setup.limits.firstLook) {
                // Not a verdict: the file is read in full once every calendar had its look.
                Task slow = m_running.takeAt(i);
                slow.future.cancel();
                std::lock_guard lock(m_ledger->mutex);
                m_ledger->calendars[slow.calendar->key].slow = true;
                m_fullReads.append(slow.calendar);
                continue;
            }
            ++i;
        }
        if (changed)
            publish();
        else
            QThread::msleep(5);
    }
    const bool more = !m_firstLooks.isEmpty() || !m_fullReads.isEmpty() || m_listingWanted || m_changing;
    if (more)
        qCInfo(lcCalendarRound) << "The calendar read reached its bound;" << m_firstLooks.size() + m_fullReads.size()
                                << "calendars are left for the next read";
    return merged(more);
}

void CalendarReadRound::listFolder() {
    if (m_setup.folder.isEmpty())
        return;
    // The listing is walked again only when the folder's list of names changed.
    std::optional<CalendarFolderListing> listing;
    if (const auto stamp = CalendarFolderListing::stampOf(m_setup.folder)) {
        std::lock_guard lock(m_ledger->mutex);
        if (m_ledger->folder && m_ledger->folder->stamp.settled && m_ledger->folder->stamp.sameFolder(*stamp))
            listing = m_ledger->folder;
    }
    if (!listing) {
        listing = CalendarFolderListing::list(m_setup.folder, m_setup.fileLimit);
        std::lock_guard lock(m_ledger->mutex);
        m_ledger->folder = listing;
    }
    if (listing->kind == CalendarFolderListing::Kind::link) {
        qCInfo(lcCalendarRound) << "The calendar folder is a link and is not read";
        m_folderSkipped = SkippedCalendar{m_setup.folder.section(u'/', -1, -1, QString::SectionSkipEmpty),
                                          SkippedCalendar::Why::link};
    }
    m_folderAnswered = listing->kind == CalendarFolderListing::Kind::folder;
    m_filesLeftOut = int(std::min<qsizetype>(listing->more, std::numeric_limits<int>::max()));
    if (listing->more > 0)
        qCInfo(lcCalendarRound) << "Read the first" << m_setup.fileLimit << "calendar files;" << listing->more
                                << "more are left out";
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    QSet<QString> keys;
    QStringList watched;  // the regular files, whose changes the source's watch follows
    for (const QString& name : std::as_const(listing->names)) {
        auto calendar = std::make_shared<Calendar>();
        calendar->key = calendarFileKey(name);
        calendar->name = name;
        calendar->path = m_setup.folder + u'/' + name;
        keys.insert(calendar->key);
        struct stat info {};
        if (::lstat(QFile::encodeName(calendar->path).constData(), &info) != 0) {
            continue;  // gone since the listing
        } else if (S_ISLNK(info.st_mode)) {
            calendar->skipped = SkippedCalendar::Why::link;
        } else if (!S_ISREG(info.st_mode)) {
            calendar->skipped = SkippedCalendar::Why::unreadable;
        } else if (info.st_size > m_setup.fileCap) {
            calendar->skipped = SkippedCalendar::Why::tooLarge;
        }
        calendar->size = qint64(info.st_size);
        calendar->version = calendarFileVersion(info);
        calendar->trusted = now.tv_sec - info.st_mtim.tv_sec >= calendarFileSettle;
        if (S_ISREG(info.st_mode))
            watched.append(name);
        if (calendar->skipped) {
            qCInfo(lcCalendarRound) << "Skipped the calendar file" << name;
            calendar->read = true;
        }
        m_calendars.append(calendar);
        const qint64 quietFor = (qint64(now.tv_sec) - qint64(info.st_mtim.tv_sec)) * 1000 +
                                (qint64(now.tv_nsec) - qint64(info.st_mtim.tv_nsec)) / 1'000'000;
        if (!calendar->skipped && shows(*calendar) &&
            ((quietFor < calendarFileQuiet && !overdue(*calendar)) || !emptiedFor(*calendar))) {
            calendar->read = true;
            m_changing = true;
        } else if (!calendar->skipped) {
            classify(*calendar);
        }
    }
    m_ledger->setNames(watched);
    // Files no longer there are forgotten.
    std::lock_guard lock(m_ledger->mutex);
    for (auto it = m_ledger->calendars.begin(); it != m_ledger->calendars.end();) {
        if (it.key().startsWith(u"file:") && !keys.contains(it.key()))
            it = m_ledger->calendars.erase(it);
        else
            ++it;
    }
}

// Whether the calendar needs reading, by what the ledger holds of its version.
void CalendarReadRound::classify(Calendar& calendar) {
    bool firstLook = !calendar.service;
    {
        std::lock_guard lock(m_ledger->mutex);
        CalendarLedger::Memory& memory = m_ledger->calendars[calendar.key];
        const bool same = memory.trusted && memory.version == calendar.version;
        if (same && memory.stopped) {
            calendar.read = true;  // stays named, and is not read again until it changes
            return;
        }
        const bool crowdAged = memory.part && memory.part->crowded && memory.partReadAt &&
                               m_setup.at - *memory.partReadAt >= crowdedReadAfter;
        if (same && memory.partCurrent && memory.part && inWindow(*memory.part) && !crowdAged) {
            calendar.read = true;
            return;
        }
        if (!same)
            memory.stopped.reset();
        firstLook = firstLook && !memory.slow;
    }
    if (!calendar.service && calendar.size == 0) {
        // An empty file holds no events.
        CalendarReading::Answer empty;
        empty.answered = true;
        keep(calendar, std::move(empty));
        return;
    }
    if (firstLook)
        m_firstLooks.append(&calendar);
    else if (calendar.service)
        m_firstLooks.prepend(&calendar);  // one full read, and the service's calendars are quick
    else
        m_fullReads.append(&calendar);
}

void CalendarReadRound::addServiceCalendars(const QList<ServiceCalendar>& listed) {
    // The calendars the last listing gave are replaced by this one's.
    m_calendars.erase(std::remove_if(m_calendars.begin(), m_calendars.end(),
                                     [](const std::shared_ptr<Calendar>& calendar) { return calendar->service; }),
                      m_calendars.end());
    QSet<QString> keys;
    QList<Calendar*> added;
    for (const ServiceCalendar& service : listed) {
        auto calendar = std::make_shared<Calendar>();
        calendar->key = calendarServiceKey(service.uid);
        if (keys.contains(calendar->key))
            continue;
        keys.insert(calendar->key);
        calendar->name = service.name;
        calendar->service = true;
        calendar->uid = service.uid;
        calendar->version = service.revision;
        // A calendar that did not open in time is taken as unchanged: one that made the
        // service spin is not asked again because the service is still busy with it.
        calendar->trusted = true;
        m_calendars.append(calendar);
        added.append(calendar.get());
    }
    {
        std::lock_guard lock(m_ledger->mutex);
        m_ledger->serviceCalendars = listed;
        for (auto it = m_ledger->calendars.begin(); it != m_ledger->calendars.end();) {
            if (it.key().startsWith(u"service:") && !keys.contains(it.key()))
                it = m_ledger->calendars.erase(it);
            else
                ++it;
        }
        // A calendar that did not open for its revision keeps the one it had.
        for (Calendar* calendar : std::as_const(added)) {
            if (calendar->version.isEmpty() && m_ledger->calendars.contains(calendar->key))
                calendar->version = m_ledger->calendars.value(calendar->key).version;
        }
    }
    // In the listing's order, ahead of the files' first looks.
    for (qsizetype i = added.size() - 1; i >= 0; --i)
        classify(*added.at(i));
}

bool CalendarReadRound::startNext() {
    if (m_listingWanted && !m_listing) {
        startListing();
        return true;
    }
    if (!m_firstLooks.isEmpty()) {
        Calendar* calendar = m_firstLooks.takeFirst();
        start(calendar, !calendar->service);
        return true;
    }
    if (!m_fullReads.isEmpty()) {
        // The smallest first: the cheaper a calendar is to read, the sooner it shows.
        const auto smallest = std::min_element(m_fullReads.begin(), m_fullReads.end(),
                                               [](const Calendar* a, const Calendar* b) { return a->size < b->size; });
        Calendar* calendar = *smallest;
        m_fullReads.erase(smallest);
        start(calendar, false);
        return true;
    }
    return false;
}


namespace {

// A reader run with the round's limits, ended after `deadlineMs`.
ProcessRunner::Request calendarReaderRequest(const CalendarReadRound::Setup& setup, QStringList arguments,
                                             int deadlineMs) {
    ProcessRunner::Request request;
    request.executable = setup.program;
    request.arguments = std::move(arguments);
    request.timeout = deadlineMs / 1000.0;
    request.timers = setup.limits.timers;
    request.limit = CalendarReading::answerCap;
    request.failOverLimit = true;
    request.cpuSeconds = setup.limits.cpuSeconds;
    request.addressSpace = setup.limits.addressSpace;
    request.endWithApp = true;
    // libical's work on a large file must not take the processors from the GUI thread.
    request.niceness = 10;
    // One malloc arena: each more one reserves address space the limit would count.
    request.environment.insert(QStringLiteral("MALLOC_ARENA_MAX"), QStringLiteral("1"));
    return request;
}

}  // namespace

void CalendarReadRound::startListing() {
    m_listing = true;
    Task task;
    const int wait = std::clamp(m_setup.limits.listWait, 0, m_setup.limits.listDeadline / 2);
    const QStringList arguments{QStringLiteral("--service-list"), QString::number(wait),
                                QString::number(std::clamp(m_setup.limits.revisionWait, 0, wait))};
    task.future = ProcessRunner::capture(calendarReaderRequest(m_setup, arguments, m_setup.limits.listDeadline));
    task.started.start();
    m_running.append(std::move(task));
}

void CalendarReadRound::start(Calendar* calendar, bool firstLook) {
    ProcessRunner::Request request;
    if (calendar->service) {
        const QStringList arguments = QStringList{QStringLiteral("--service-calendar"), calendar->uid} +
                                      calendarRoundTimes(m_setup.from, m_setup.to, m_setup.limits.budget, m_setup.now);
        request = calendarReaderRequest(m_setup, arguments, m_setup.limits.serviceDeadline);
    } else {
        const auto bytes = PrivateFiles::read(calendar->path, m_setup.fileCap);
        if (!bytes) {
            qCInfo(lcCalendarRound) << "Skipped the calendar file" << calendar->name;
            SkippedCalendar::Why why = SkippedCalendar::Why::unreadable;
            if (bytes.error() == PrivateFiles::ReadFailure::tooLarge)
                why = SkippedCalendar::Why::tooLarge;
            else if (QFileInfo(calendar->path).isSymLink())
                why = SkippedCalendar::Why::link;
            stop(*calendar, why, false);
            publish();
            return;
        }
        if (calendarRoundFileVersion(calendar->path) != calendar->version) {
            // Written while it was read: a later read reads it whole.
            calendar->read = true;
            m_changing = true;
            return;
        }
        const QStringList arguments =
            QStringList{QStringLiteral("--file"), QFileInfo(calendar->name).completeBaseName()} +
            calendarRoundTimes(m_setup.from, m_setup.to, m_setup.limits.budget, m_setup.now);
        request = calendarReaderRequest(m_setup, arguments, m_setup.limits.fileDeadline);
        request.input = *bytes;
    }
    {
        std::lock_guard lock(m_ledger->mutex);
        ++m_ledger->readersByName[calendar->name];
    }
    Task task;
    task.calendar = calendar;
    task.firstLook = firstLook;
    task.future = ProcessRunner::capture(request);
    task.started.start();
    m_running.append(std::move(task));
}

void CalendarReadRound::settle(Task& task) {
    const ProcessRunner::Capture capture = task.future.result();
    CalendarReadEnd end = calendarReadEnd(capture);
    std::optional<CalendarReading::Answer> answer;
    if (end == CalendarReadEnd::answered) {
        answer = CalendarReading::decode(capture.data);
        if (!answer)
            end = CalendarReadEnd::unreadable;
    }
    if (!task.calendar) {
        m_listing = false;
        m_listingWanted = false;
        if (!answer) {
            qCInfo(lcCalendarRound) << "The calendar service's calendars could not be listed";
            if (end != CalendarReadEnd::unreadable)
                m_serviceSkipped = end == CalendarReadEnd::tooSlow ? SkippedCalendar::Why::tooSlow
                                                                   : SkippedCalendar::Why::tooMuchMemory;
            return;
        }
        m_serviceAnswered = answer->answered;
        m_ledger->serviceAnswered = answer->answered;
        addServiceCalendars(answer->answered ? answer->calendars : QList<ServiceCalendar>());
        return;
    }
    Calendar& calendar = *task.calendar;
    switch (end) {
    case CalendarReadEnd::answered:
        if (calendar.service && !answer->answered) {
            // Gone from the service since its listing.
            std::lock_guard lock(m_ledger->mutex);
            m_ledger->calendars.remove(calendar.key);
            calendar.read = true;
            return;
        }
        if (calendar.service && !answer->revision.isEmpty())
            calendar.version = answer->revision;
        keep(calendar, std::move(*answer));
        if (task.firstLook) {
            std::lock_guard lock(m_ledger->mutex);
            m_ledger->calendars[calendar.key].slow = false;
        }
        return;
    case CalendarReadEnd::tooSlow:
        qCInfo(lcCalendarRound) << "Stopped reading the calendar" << calendar.name << "at its time limit";
        stop(calendar, SkippedCalendar::Why::tooSlow, true);
        return;
    case CalendarReadEnd::tooMuchMemory:
        qCInfo(lcCalendarRound) << "Stopped reading the calendar" << calendar.name << "at its memory limit";
        stop(calendar, SkippedCalendar::Why::tooMuchMemory, true);
        return;
    case CalendarReadEnd::unreadable:
        stop(calendar, SkippedCalendar::Why::unreadable, false);
        return;
    }
}

void CalendarReadRound::keep(Calendar& calendar, CalendarReading::Answer answer) {
    calendar.read = true;
    CalendarLedger::Part part;
    part.from = m_setup.from;
    part.to = m_setup.to;
    part.entries = std::move(answer.entries);
    part.crowded = answer.crowded;
    for (const CutSeries& cut : std::as_const(answer.cut)) {
        part.cut.shownOnce += cut.shownOnce;
        part.cut.leftOut += cut.leftOut;
    }
    // A calendar's series are named by the calendar, as its other troubles are.
    part.cut.calendar = calendar.name;
    std::lock_guard lock(m_ledger->mutex);
    CalendarLedger::Memory& memory = m_ledger->calendars[calendar.key];
    memory.version = calendar.version;
    memory.trusted = calendar.trusted;
    memory.part = std::move(part);
    memory.partCurrent = true;
    memory.partReadAt = m_setup.at;
    memory.stopped.reset();
    share();
}

void CalendarReadRound::stop(Calendar& calendar, SkippedCalendar::Why why, bool remember) {
    calendar.read = true;
    calendar.skipped = why;
    std::lock_guard lock(m_ledger->mutex);
    CalendarLedger::Memory& memory = m_ledger->calendars[calendar.key];
    // What an older version of it gave no longer stands for it.
    memory.part.reset();
    memory.partCurrent = false;
    if (remember) {
        memory.version = calendar.version;
        memory.trusted = calendar.trusted;
        memory.stopped = why;
    }
}

// Holds the parts of the day to the agenda's limit (the ledger is locked): each keeps its
// events up to an equal share, and what smaller ones leave over goes to the larger ones,
// so no calendar loses a meeting because another holds thousands.
void CalendarReadRound::share() {
    QList<CalendarLedger::Part*> parts;
    qsizetype total = 0;
    for (auto it = m_ledger->calendars.begin(); it != m_ledger->calendars.end(); ++it) {
        if (it->part && inWindow(*it->part)) {
            parts.append(&*it->part);
            total += it->part->entries.size();
        }
    }
    if (total <= CalendarLedger::agendaLimit)
        return;
    std::sort(parts.begin(), parts.end(), [](const CalendarLedger::Part* a, const CalendarLedger::Part* b) {
        return a->entries.size() < b->entries.size();
    });
    qsizetype left = CalendarLedger::agendaLimit;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        CalendarLedger::Part* part = parts.at(i);
        const qsizetype share = left / (parts.size() - i);
        if (part->entries.size() > share) {
            // The events nearest now stay, as in a capped answer: a meeting in half an
            // hour outlasts the morning's, however many the morning held.
            CalendarReading::orderNearest(part->entries, m_setup.now);
            part->entries.erase(part->entries.begin() + share, part->entries.end());
            part->entries = CalendarAgenda(std::move(part->entries)).entries();
            part->crowded = true;
        }
        left -= part->entries.size();
    }
}

EventRead CalendarReadRound::merged(bool more) {
    EventRead read;
    read.answered = m_folderAnswered || m_serviceAnswered;
    read.filesLeftOut = m_filesLeftOut;
    read.more = more;
    if (m_folderSkipped)
        read.skipped.append(*m_folderSkipped);
    std::lock_guard lock(m_ledger->mutex);
    for (const std::shared_ptr<Calendar>& calendar : std::as_const(m_calendars)) {
        if (calendar->skipped) {
            read.skipped.append({calendar->name, *calendar->skipped});
            continue;
        }
        const auto memory = m_ledger->calendars.constFind(calendar->key);
        if (memory == m_ledger->calendars.cend())
            continue;
        if (memory->stopped && memory->version == calendar->version && memory->trusted) {
            read.skipped.append({calendar->name, *memory->stopped});
            continue;
        }
        if (!memory->part || !inWindow(*memory->part))
            continue;
        read.entries += memory->part->entries;
        if (memory->part->cut.shownOnce > 0 || memory->part->cut.leftOut > 0) {
            CutSeries cut = memory->part->cut;
            cut.calendar = calendar->name;
            read.cut.append(cut);
        }
        if (memory->part->crowded)
            read.crowded.append(calendar->name);
    }
    if (m_serviceSkipped)
        //: Calendar pane: the name given to Evolution Data Server's calendars when their listing was stopped.
        read.skipped.append({QCoreApplication::translate("Quillmoor", "the calendar service"), *m_serviceSkipped});
    return read;
}

void CalendarReadRound::publish() {
    if (m_progress && !cancelled())
        m_progress(merged(false));
}

}  // namespace quillmoor
