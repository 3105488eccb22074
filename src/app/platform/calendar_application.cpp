/*
 * Asks GIO for the default text/calendar handler afresh on each call, so a changed default takes
 * effect at once; nothing is kept between calls.
 */
#include "app/platform/calendar_application.h"

#include <gio/gio.h>

#include <QtCore/QLoggingCategory>

Q_LOGGING_CATEGORY(lcCalendarApplication, "app.quillmoor.Calendar")

namespace quillmoor::CalendarApplication {

namespace {

// The caller owns the returned reference and must unref it; null means no handler. FALSE also
// admits handlers that take only local paths, not URIs.
GAppInfo* calendarHandler() {
    return g_app_info_get_default_for_type("text/calendar", FALSE);
}

}  // namespace

bool available() {
    GAppInfo* handler = calendarHandler();
    if (!handler)
        return false;
    g_object_unref(handler);
    return true;
}

bool open() {
    GAppInfo* handler = calendarHandler();
    if (!handler)
        return false;
    GError* error = nullptr;
    const bool started = g_app_info_launch(handler, nullptr, nullptr, &error);
    if (!started)
        qCInfo(lcCalendarApplication) << "The calendar application did not start:" << (error ? error->message : "");
    g_clear_error(&error);
    g_object_unref(handler);
    return started;
}

}  // namespace quillmoor::CalendarApplication
