/*
 * Decides from the X server's CRTC layout whether the same picture is shown on more than one
 * output. read collects the lit CRTCs and mirrored judges that list without touching the server,
 * so it works on any list given to it.
 */
#include "app/platform/display_mirroring.h"

#include <cstdlib>

#include <xcb/randr.h>

#include "app/platform/x11_connection.h"

namespace quillmoor::DisplayMirroring {

bool mirrored(const QList<CrtcLayout>& crtcs) {
    for (qsizetype i = 0; i < crtcs.size(); ++i) {
        if (crtcs[i].area.isEmpty() || crtcs[i].outputs == 0)
            continue;
        if (crtcs[i].outputs > 1)
            return true;
        // Earlier pairs were already compared. Two CRTCs at 0,0 sized 1920x1080 match; moving one
        // to x 1920 makes them differ, as does any difference in size.
        for (qsizetype j = i + 1; j < crtcs.size(); ++j)
            if (crtcs[j].outputs > 0 && crtcs[j].area == crtcs[i].area)
                return true;
    }
    return false;
}

QList<CrtcLayout> read() {
    QList<CrtcLayout> crtcs;
    xcb_connection_t* connection = X11Connection::get();
    const xcb_window_t root = X11Connection::root();
    if (!connection || !root)
        return crtcs;
    // The current layout as the server holds it (no re-probe of the outputs).
    xcb_randr_get_screen_resources_current_reply_t* resources = xcb_randr_get_screen_resources_current_reply(
        connection, xcb_randr_get_screen_resources_current(connection, root), nullptr);
    if (!resources)
        return crtcs;
    const xcb_randr_crtc_t* ids = xcb_randr_get_screen_resources_current_crtcs(resources);
    const int count = xcb_randr_get_screen_resources_current_crtcs_length(resources);
    QList<xcb_randr_get_crtc_info_cookie_t> cookies;
    // All requests go out before the first reply is awaited, which saves a round trip per CRTC.
    for (int i = 0; i < count; ++i)
        cookies.append(xcb_randr_get_crtc_info(connection, ids[i], resources->config_timestamp));
    for (const auto& cookie : cookies) {
        xcb_randr_get_crtc_info_reply_t* info = xcb_randr_get_crtc_info_reply(connection, cookie, nullptr);
        if (!info)
            continue;
        // A CRTC without a mode is switched off and shows nothing.
        if (info->mode != XCB_NONE)
            crtcs.append(CrtcLayout{QRect(info->x, info->y, info->width, info->height), info->num_outputs});
        std::free(info);
    }
    std::free(resources);
    return crtcs;
}

}  // namespace quillmoor::DisplayMirroring
