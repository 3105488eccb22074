// Fills the calendar service on the session bus it is given, from a process of its own:
// GLib keeps one session bus connection per process, so a test that starts a private
// bus of its own each time leaves its service work to this program.
//
//   calendar_service_fill --calendar NAME      adds a local calendar; prints its uid
//   calendar_service_fill --event UID TEXT     adds the VEVENT TEXT to that calendar

#include <cstdio>
#include <cstring>

#include <libecal/libecal.h>

namespace {

int fillFailed(GError* error, const char* what) {
    std::fprintf(stderr, "%s: %s\n", what, error ? error->message : "failed");
    g_clear_error(&error);
    return 1;
}

int fillAddCalendar(ESourceRegistry* registry, const char* name) {
    GError* error = nullptr;
    ESource* source = e_source_new(nullptr, nullptr, &error);
    if (!source)
        return fillFailed(error, "new calendar");
    e_source_set_display_name(source, name);
    e_source_set_parent(source, "local-stub");
    e_source_backend_set_backend_name(E_SOURCE_BACKEND(e_source_get_extension(source, E_SOURCE_EXTENSION_CALENDAR)),
                                      "local");
    const bool added = e_source_registry_commit_source_sync(registry, source, nullptr, &error);
    if (added)
        std::printf("%s\n", e_source_get_uid(source));
    g_object_unref(source);
    return added ? 0 : fillFailed(error, "adding the calendar");
}

int fillAddEvent(ESourceRegistry* registry, const char* uid, const char* text) {
    ESource* source = nullptr;
    // The registry may take a moment to hand out a calendar just added.
    for (int i = 0; i < 500 && !source; ++i) {
        source = e_source_registry_ref_source(registry, uid);
        if (!source) {
            g_main_context_iteration(nullptr, FALSE);
            g_usleep(20'000);
        }
    }
    if (!source)
        return fillFailed(nullptr, "no such calendar");
    GError* error = nullptr;
    EClient* client = e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, 5, nullptr, &error);
    g_object_unref(source);
    if (!client)
        return fillFailed(error, "opening the calendar");
    ICalComponent* event = i_cal_component_new_from_string(text);
    gchar* made = nullptr;
    const bool added =
        event && e_cal_client_create_object_sync(E_CAL_CLIENT(client), event, E_CAL_OPERATION_FLAG_NONE, &made,
                                                 nullptr, &error);
    g_free(made);
    if (event)
        g_object_unref(event);
    g_object_unref(client);
    return added ? 0 : fillFailed(error, "adding the event");
}

}  // namespace

int main(int argc, char** argv) {
    GError* error = nullptr;
    ESourceRegistry* registry = e_source_registry_new_sync(nullptr, &error);
    if (!registry)
        return fillFailed(error, "no registry");
    int status = 2;
    if (argc == 3 && std::strcmp(argv[1], "--calendar") == 0)
        status = fillAddCalendar(registry, argv[2]);
    else if (argc == 4 && std::strcmp(argv[1], "--event") == 0)
        status = fillAddEvent(registry, argv[2], argv[3]);
    g_object_unref(registry);
    return status;
}
