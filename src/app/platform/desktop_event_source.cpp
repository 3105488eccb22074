#include "app/platform/desktop_event_source.h"

#include <cmath>

#include <libecal/libecal.h>

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QFileSystemWatcher>
#include <QtCore/QLoggingCategory>
#include <QtCore/QSet>
#include <QtCore/QTimeZone>

#include "core/foundation/paths.h"
#include "core/foundation/private_files.h"
#include "core/productivity/meeting_link.h"

Q_LOGGING_CATEGORY(lcCalendarSource, "app.quillmoor.Calendar")

namespace quillmoor {

namespace {

// Owns one GObject reference.
template <typename T>
class CalendarObjectRef {
public:
    explicit CalendarObjectRef(T* object = nullptr) : m_object(object) {}
    ~CalendarObjectRef() {
        if (m_object)
            g_object_unref(m_object);
    }
    CalendarObjectRef(const CalendarObjectRef&) = delete;
    CalendarObjectRef& operator=(const CalendarObjectRef&) = delete;
    T* get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object;
};

QString calendarUtf8(const char* text) {
    return text ? QString::fromUtf8(text) : QString();
}

// An address as a comparable form: without "mailto:", in lower case.
QString calendarAddressKey(QString address) {
    address = address.trimmed();
    if (address.startsWith(QLatin1StringView("mailto:"), Qt::CaseInsensitive))
        address = address.mid(7);
    return address.toLower();
}

// Seconds since 1970 of a date-time of an event; a floating one is local time.
double calendarInstant(ICalTime* time) {
    if (i_cal_time_is_utc(time))
        return double(i_cal_time_as_timet_with_zone(time, i_cal_timezone_get_utc_timezone()));
    if (ICalTimezone* zone = i_cal_time_get_timezone(time))
        return double(i_cal_time_as_timet_with_zone(time, zone));
    const QDateTime local(QDate(i_cal_time_get_year(time), i_cal_time_get_month(time), i_cal_time_get_day(time)),
                          QTime(i_cal_time_get_hour(time), i_cal_time_get_minute(time), i_cal_time_get_second(time)));
    return double(local.toSecsSinceEpoch());
}

// Local midnight of an all-day event's date.
double calendarDayStart(ICalTime* time) {
    const QDate day(i_cal_time_get_year(time), i_cal_time_get_month(time), i_cal_time_get_day(time));
    return double(day.startOfDay().toSecsSinceEpoch());
}

// The event's text property of that kind, or none.
std::optional<QString> calendarText(ICalComponent* event, ICalPropertyKind kind) {
    CalendarObjectRef<ICalProperty> property(i_cal_component_get_first_property(event, kind));
    if (!property)
        return std::nullopt;
    const char* value = i_cal_property_get_value_as_string(property.get());
    if (!value)
        return std::nullopt;
    return QString::fromUtf8(value);
}

// Whether the attendee with the calendar's own address turned the meeting down; only
// the first such attendee counts.
bool calendarDeclined(ICalComponent* event, const QString& ownAddress) {
    if (ownAddress.isEmpty())
        return false;
    for (ICalProperty* attendee = i_cal_component_get_first_property(event, I_CAL_ATTENDEE_PROPERTY); attendee;
         attendee = i_cal_component_get_next_property(event, I_CAL_ATTENDEE_PROPERTY)) {
        CalendarObjectRef<ICalProperty> owned(attendee);
        if (calendarAddressKey(calendarUtf8(i_cal_property_get_attendee(attendee))) != ownAddress)
            continue;
        CalendarObjectRef<ICalParameter> status(i_cal_property_get_first_parameter(attendee, I_CAL_PARTSTAT_PARAMETER));
        return status && i_cal_parameter_get_partstat(status.get()) == I_CAL_PARTSTAT_DECLINED;
    }
    return false;
}

struct CalendarCollector {
    QString calendar;
    QString ownAddress;  // as calendarAddressKey gives it
    double from = 0;
    double to = 0;
    // Occurrences a separate component replaces: uid and original start.
    QSet<QString> replaced;
    bool skipReplaced = false;
    QList<CalendarEntry> entries;
};

QString calendarOccurrenceKey(const QString& uid, double start) {
    return uid + u'@' + QString::number(qint64(std::floor(start)));
}

gboolean calendarCollect(ICalComponent* event, ICalTime* start, ICalTime* end, gpointer data, GCancellable*,
                         GError**) {
    auto* collector = static_cast<CalendarCollector*>(data);
    if (i_cal_component_get_status(event) == I_CAL_STATUS_CANCELLED || calendarDeclined(event, collector->ownAddress))
        return TRUE;
    const bool allDay = i_cal_time_is_date(start);
    double from = 0;
    double to = 0;
    if (allDay) {
        from = calendarDayStart(start);
        to = end && i_cal_time_is_date(end) ? calendarDayStart(end) : from;
        if (to <= from)
            to = double(QDateTime::fromSecsSinceEpoch(qint64(from)).addDays(1).toSecsSinceEpoch());
    } else {
        from = calendarInstant(start);
        to = end ? calendarInstant(end) : from;
    }
    const bool overlaps = to > from ? (to > collector->from && from < collector->to)
                                    : (from >= collector->from && from < collector->to);
    if (!overlaps)
        return TRUE;
    const QString uid = calendarUtf8(i_cal_component_get_uid(event));
    const QString id = calendarOccurrenceKey(uid, from);
    if (collector->skipReplaced && collector->replaced.contains(id))
        return TRUE;
    const std::optional<QString> location = calendarText(event, I_CAL_LOCATION_PROPERTY);
    const std::optional<QString> url = calendarText(event, I_CAL_URL_PROPERTY);
    const std::optional<QString> notes = calendarText(event, I_CAL_DESCRIPTION_PROPERTY);
    collector->entries.append(CalendarEntry(id, calendarUtf8(i_cal_component_get_summary(event)), from, to, allDay,
                                            collector->calendar, location, MeetingLink::find({url, location, notes})));
    return TRUE;
}

// Time zones of one calendar file: its own VTIMEZONE definitions, else the built-in ones.
struct CalendarZones {
    ICalComponent* calendar = nullptr;
    QList<ICalTimezone*> owned;
    ~CalendarZones() {
        for (ICalTimezone* zone : owned)
            g_object_unref(zone);
    }
};

ICalTimezone* calendarResolveZone(const gchar* tzid, gpointer data, GCancellable*, GError**) {
    auto* zones = static_cast<CalendarZones*>(data);
    if (!tzid)
        return nullptr;
    if (zones->calendar) {
        if (ICalTimezone* zone = i_cal_component_get_timezone(zones->calendar, tzid)) {
            zones->owned.append(zone);
            return zone;
        }
    }
    if (ICalTimezone* zone = i_cal_timezone_get_builtin_timezone(tzid))
        return zone;
    return i_cal_timezone_get_builtin_timezone_from_tzid(tzid);
}

ICalTimezone* calendarLocalZone() {
    const QByteArray id = QTimeZone::systemTimeZoneId();
    ICalTimezone* zone = id.isEmpty() ? nullptr : i_cal_timezone_get_builtin_timezone(id.constData());
    return zone ? zone : i_cal_timezone_get_utc_timezone();
}

}  // namespace

// ---------------------------------------------------------------- reading

QList<CalendarEntry> DesktopEventSource::readCalendarText(const QByteArray& text, const QString& calendarName,
                                                          double from, double to, const QString& ownAddress) {
    CalendarObjectRef<ICalComponent> root(i_cal_parser_parse_string(text.constData()));
    if (!root)
        return {};
    CalendarZones zones;
    zones.calendar = root.get();
    QList<ICalComponent*> events;
    if (i_cal_component_isa(root.get()) == I_CAL_VEVENT_COMPONENT) {
        events.append(static_cast<ICalComponent*>(g_object_ref(root.get())));
    } else {
        for (ICalComponent* event = i_cal_component_get_first_component(root.get(), I_CAL_VEVENT_COMPONENT); event;
             event = i_cal_component_get_next_component(root.get(), I_CAL_VEVENT_COMPONENT))
            events.append(event);
    }
    CalendarCollector collector;
    collector.calendar = calendarName;
    collector.ownAddress = calendarAddressKey(ownAddress);
    collector.from = from;
    collector.to = to;
    // An occurrence moved or changed on its own stands in for the repeating event's one.
    for (ICalComponent* event : std::as_const(events)) {
        CalendarObjectRef<ICalProperty> recurrence(i_cal_component_get_first_property(event, I_CAL_RECURRENCEID_PROPERTY));
        if (!recurrence)
            continue;
        CalendarObjectRef<ICalTime> original(i_cal_component_get_recurrenceid(event));
        if (!original || i_cal_time_is_null_time(original.get()))
            continue;
        // The original time is read without its zone; its TZID names it.
        if (gchar* tzid = i_cal_property_get_parameter_as_string(recurrence.get(), "TZID")) {
            if (!i_cal_time_is_utc(original.get()))
                if (ICalTimezone* zone = calendarResolveZone(tzid, &zones, nullptr, nullptr))
                    i_cal_time_set_timezone(original.get(), zone);
            g_free(tzid);
        }
        const double at = i_cal_time_is_date(original.get()) ? calendarDayStart(original.get())
                                                              : calendarInstant(original.get());
        collector.replaced.insert(calendarOccurrenceKey(calendarUtf8(i_cal_component_get_uid(event)), at));
    }
    CalendarObjectRef<ICalTime> start(i_cal_time_new_from_timet_with_zone(time_t(std::floor(from)), 0,
                                                                          i_cal_timezone_get_utc_timezone()));
    CalendarObjectRef<ICalTime> end(i_cal_time_new_from_timet_with_zone(time_t(std::ceil(to)), 0,
                                                                        i_cal_timezone_get_utc_timezone()));
    ICalTimezone* local = calendarLocalZone();
    for (ICalComponent* event : std::as_const(events)) {
        CalendarObjectRef<ICalProperty> recurrence(i_cal_component_get_first_property(event, I_CAL_RECURRENCEID_PROPERTY));
        collector.skipReplaced = !recurrence;
        GError* error = nullptr;
        if (!e_cal_recur_generate_instances_sync(event, start.get(), end.get(), calendarCollect, &collector,
                                                 calendarResolveZone, &zones, local, nullptr, &error)) {
            qCInfo(lcCalendarSource) << "An event of" << calendarName << "could not be expanded:"
                                     << (error ? error->message : "");
            g_clear_error(&error);
        }
        g_object_unref(event);
    }
    return collector.entries;
}

EventRead DesktopEventSource::readFolder(const QString& folder, double from, double to) {
    EventRead read;
    const QFileInfo info(folder);
    if (!info.isDir() || info.isSymLink())
        return read;
    read.answered = true;
    const QStringList names =
        QDir(folder).entryList({QStringLiteral("*.ics")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    int count = 0;
    for (const QString& name : names) {
        if (++count > fileLimit)
            break;
        const auto bytes = PrivateFiles::read(folder + u'/' + name, fileCap);
        if (!bytes) {
            qCInfo(lcCalendarSource) << "Skipped the calendar file" << name;
            continue;
        }
        read.entries += readCalendarText(*bytes, QFileInfo(name).completeBaseName(), from, to);
    }
    return read;
}

EventRead DesktopEventSource::readEvolution(double from, double to, GCancellable* cancellable) {
    EventRead read;
    GError* error = nullptr;
    // GIO ends the whole program when its session bus connection closes; a calendar that
    // goes away must not take the app with it.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, &error);
    if (!bus) {
        qCDebug(lcCalendarSource) << "No session bus:" << (error ? error->message : "");
        g_clear_error(&error);
        return read;
    }
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    g_object_unref(bus);
    CalendarObjectRef<ESourceRegistry> registry(e_source_registry_new_sync(cancellable, &error));
    if (!registry) {
        qCDebug(lcCalendarSource) << "No calendar service:" << (error ? error->message : "");
        g_clear_error(&error);
        return read;
    }
    read.answered = true;
    GList* sources = e_source_registry_list_enabled(registry.get(), E_SOURCE_EXTENSION_CALENDAR);
    for (GList* item = sources; item; item = item->next) {
        if (g_cancellable_is_cancelled(cancellable))
            break;
        auto* source = E_SOURCE(item->data);
        QElapsedTimer opening;
        opening.start();
        CalendarObjectRef<EClient> client(
            e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, connectBound, cancellable, &error));
        qCDebug(lcCalendarSource) << "Opened" << e_source_get_display_name(source) << "in" << opening.elapsed() << "ms";
        if (!client) {
            qCInfo(lcCalendarSource) << "A calendar did not open:" << (error ? error->message : "");
            g_clear_error(&error);
            continue;
        }
        gchar* address = nullptr;
        e_client_get_backend_property_sync(client.get(), E_CAL_BACKEND_PROPERTY_CAL_EMAIL_ADDRESS, &address,
                                           cancellable, nullptr);
        CalendarCollector collector;
        collector.calendar = calendarUtf8(e_source_get_display_name(source));
        collector.ownAddress = calendarAddressKey(calendarUtf8(address));
        collector.from = from;
        collector.to = to;
        g_free(address);
        e_cal_client_generate_instances_sync(E_CAL_CLIENT(client.get()), time_t(std::floor(from)),
                                             time_t(std::ceil(to)), cancellable, calendarCollect, &collector);
        read.entries += collector.entries;
    }
    g_list_free_full(sources, g_object_unref);
    return read;
}

// ---------------------------------------------------------------- the service's change notices

// Client views on every enabled calendar. Everything runs on the main thread's GLib
// context; a cancelled call's callback touches nothing, since the watch may be gone.
struct DesktopEventSource::EvolutionWatch {
    DesktopEventSource* owner = nullptr;
    GCancellable* cancel = g_cancellable_new();
    ESourceRegistry* registry = nullptr;
    QList<ECalClientView*> views;

    static bool gone(GError* error) {
        const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        if (error && !cancelled)
            qCInfo(lcCalendarSource) << "Calendar change notices:" << error->message;
        g_clear_error(&error);
        return cancelled;
    }

    static void changed(gpointer, gpointer, gpointer data) { static_cast<EvolutionWatch*>(data)->owner->noteChange(); }

    static void sourceChanged(ESourceRegistry*, ESource* source, gpointer data) {
        auto* watch = static_cast<EvolutionWatch*>(data);
        watch->owner->noteChange();
        if (e_source_has_extension(source, E_SOURCE_EXTENSION_CALENDAR) && e_source_get_enabled(source))
            watch->open(source);
    }

    static void registryReady(GObject*, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        ESourceRegistry* registry = e_source_registry_new_finish(result, &error);
        if (!registry) {
            gone(error);
            return;
        }
        auto* watch = static_cast<EvolutionWatch*>(data);
        if (g_cancellable_is_cancelled(watch->cancel)) {
            g_object_unref(registry);
            return;
        }
        watch->registry = registry;
        for (const char* signal : {"source-added", "source-enabled"})
            g_signal_connect(registry, signal, G_CALLBACK(sourceChanged), watch);
        for (const char* signal : {"source-removed", "source-disabled", "source-changed"})
            g_signal_connect(registry, signal, G_CALLBACK(changed), watch);
        GList* sources = e_source_registry_list_enabled(registry, E_SOURCE_EXTENSION_CALENDAR);
        for (GList* item = sources; item; item = item->next)
            watch->open(E_SOURCE(item->data));
        g_list_free_full(sources, g_object_unref);
        watch->owner->noteChange();
    }

    void open(ESource* source) {
        e_cal_client_connect(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, connectBound, cancel, clientReady, this);
    }

    static void clientReady(GObject*, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        EClient* client = e_cal_client_connect_finish(result, &error);
        if (!client) {
            gone(error);
            return;
        }
        auto* watch = static_cast<EvolutionWatch*>(data);
        if (!g_cancellable_is_cancelled(watch->cancel))
            e_cal_client_get_view(E_CAL_CLIENT(client), "#t", watch->cancel, viewReady, watch);
        g_object_unref(client);
    }

    static void viewReady(GObject* client, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        ECalClientView* view = nullptr;
        if (!e_cal_client_get_view_finish(E_CAL_CLIENT(client), result, &view, &error)) {
            gone(error);
            return;
        }
        auto* watch = static_cast<EvolutionWatch*>(data);
        if (g_cancellable_is_cancelled(watch->cancel)) {
            g_object_unref(view);
            return;
        }
        for (const char* signal : {"objects-added", "objects-modified", "objects-removed"})
            g_signal_connect(view, signal, G_CALLBACK(changed), watch);
        e_cal_client_view_start(view, &error);
        if (error)
            gone(error);
        watch->views.append(view);
    }

    ~EvolutionWatch() {
        g_cancellable_cancel(cancel);
        for (ECalClientView* view : std::as_const(views)) {
            g_signal_handlers_disconnect_by_data(view, this);
            e_cal_client_view_stop(view, nullptr);
            g_object_unref(view);
        }
        if (registry) {
            g_signal_handlers_disconnect_by_data(registry, this);
            g_object_unref(registry);
        }
        g_object_unref(cancel);
    }
};

// ---------------------------------------------------------------- the source

DesktopEventSource::DesktopEventSource(QString folder, bool evolution, QObject* parent)
    : EventSource(parent),
      m_folder(std::move(folder)),
      m_evolution(evolution),
      m_evolutionAnswered(std::make_shared<std::atomic<bool>>(false)),
      m_readCancel(g_cancellable_new()) {
    // A burst of notices (a sync, a view's first listing) makes one read.
    m_settle.setSingleShot(true);
    m_settle.setInterval(250);
    connect(&m_settle, &QTimer::timeout, this, &EventSource::changed);
}

DesktopEventSource::~DesktopEventSource() {
    setWatching(false);
    g_cancellable_cancel(m_readCancel);
    g_object_unref(m_readCancel);
}

QString DesktopEventSource::defaultFolder() {
    return paths::supportDirectory() + QStringLiteral("/Calendars");
}

bool DesktopEventSource::answers() const {
    const QFileInfo info(m_folder);
    return (info.isDir() && !info.isSymLink()) || m_evolutionAnswered->load();
}

std::function<EventRead()> DesktopEventSource::readJob(double from, double to) {
    auto* cancel = static_cast<GCancellable*>(g_object_ref(m_readCancel));
    std::shared_ptr<GCancellable> cancellable(cancel, [](GCancellable* c) { g_object_unref(c); });
    return [folder = m_folder, evolution = m_evolution, answered = m_evolutionAnswered, cancellable, from, to] {
        EventRead read = readFolder(folder, from, to);
        if (evolution && !g_cancellable_is_cancelled(cancellable.get())) {
            EventRead service = readEvolution(from, to, cancellable.get());
            answered->store(service.answered);
            read.answered = read.answered || service.answered;
            read.entries += service.entries;
        }
        return read;
    };
}

void DesktopEventSource::cancelReads() {
    g_cancellable_cancel(m_readCancel);
    g_object_unref(m_readCancel);
    m_readCancel = g_cancellable_new();
}

void DesktopEventSource::setWatching(bool watching) {
    if (watching == m_watching)
        return;
    m_watching = watching;
    if (!watching) {
        delete m_folderWatch;
        m_folderWatch = nullptr;
        delete m_evolutionWatch;
        m_evolutionWatch = nullptr;
        m_settle.stop();
        return;
    }
    m_folderWatch = new QFileSystemWatcher(this);
    connect(m_folderWatch, &QFileSystemWatcher::directoryChanged, this, [this] {
        rewatchFolder();
        noteChange();
    });
    connect(m_folderWatch, &QFileSystemWatcher::fileChanged, this, [this] {
        rewatchFolder();
        noteChange();
    });
    rewatchFolder();
    if (m_evolution) {
        m_evolutionWatch = new EvolutionWatch;
        m_evolutionWatch->owner = this;
        e_source_registry_new(m_evolutionWatch->cancel, EvolutionWatch::registryReady, m_evolutionWatch);
    }
}

// The folder, each calendar file in it, and the folder above so the folder's creation is seen.
void DesktopEventSource::rewatchFolder() {
    if (!m_folderWatch)
        return;
    QStringList wanted;
    const QFileInfo info(m_folder);
    if (QFileInfo(info.absolutePath()).isDir())
        wanted << info.absolutePath();
    if (info.isDir() && !info.isSymLink()) {
        wanted << m_folder;
        const QStringList names = QDir(m_folder).entryList({QStringLiteral("*.ics")}, QDir::Files | QDir::NoSymLinks);
        for (const QString& name : names.mid(0, fileLimit))
            wanted << m_folder + u'/' + name;
    }
    const QStringList watched = m_folderWatch->files() + m_folderWatch->directories();
    for (const QString& path : watched)
        if (!wanted.contains(path))
            m_folderWatch->removePath(path);
    for (const QString& path : std::as_const(wanted))
        if (!watched.contains(path))
            m_folderWatch->addPath(path);
}

void DesktopEventSource::noteChange() {
    if (m_watching)
        m_settle.start();
}

QString DesktopEventSource::makeFolder() {
    return PrivateFiles::makePrivateFolder(m_folder) ? m_folder : QString();
}

}  // namespace quillmoor
