// A second X client that owns CLIPBOARD for the clipboard tests, as another
// application's copy does (or PRIMARY, as its selected text does). It prints its window
// id once it owns the selection and serves requests until it is killed.
//   clipboard_owner --text T [--hint secret] [--incr]   offers UTF8_STRING (and the hint)
//   clipboard_owner --image                             offers image/png only
//   clipboard_owner --silent                            owns the selection, never answers
//   --selection PRIMARY                                 owns PRIMARY instead of CLIPBOARD
//   --tell                                              prints "served" after each text sent

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <xcb/xcb.h>

namespace {

// Blocks for one round trip per name. The 0 asks the server to create an atom it doesn't know yet,
// so XCB_ATOM_NONE comes back only when the reply fails. The reply belongs to the caller, and
// freeing a null one is harmless.
xcb_atom_t intern(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

}  // namespace

int main(int argc, char** argv) {
    std::string text;
    std::string hint;
    std::string selection = "CLIPBOARD";
    bool image = false;
    bool silent = false;
    bool incr = false;
    bool tell = false;
    // A value option takes the next argument whatever it looks like, so "--text --incr" offers the
    // text "--incr". One given last, with no value, matches no branch and is ignored like an
    // unknown option.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--text" && i + 1 < argc)
            text = argv[++i];
        else if (arg == "--hint" && i + 1 < argc)
            hint = argv[++i];
        else if (arg == "--selection" && i + 1 < argc)
            selection = argv[++i];
        else if (arg == "--image")
            image = true;
        else if (arg == "--silent")
            silent = true;
        else if (arg == "--incr")
            incr = true;
        else if (arg == "--tell")
            tell = true;
    }
    // Makes long texts without a long command line: "ab" with 3 appends twice and gives "ababab".
    // Unset, 0, 1 or a non-number leaves the text as it was. The copy in unit keeps each step from
    // doubling what has already grown.
    if (const char* repeat = std::getenv("CLIPBOARD_OWNER_REPEAT")) {
        const std::string unit = text;
        for (int n = std::atoi(repeat); n > 1; --n)
            text += unit;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection))
        return 2;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t clipboard = intern(connection, selection.c_str());
    const xcb_atom_t targets = intern(connection, "TARGETS");
    const xcb_atom_t utf8 = intern(connection, "UTF8_STRING");
    const xcb_atom_t png = intern(connection, "image/png");
    const xcb_atom_t hintAtom = intern(connection, "x-kde-passwordManagerHint");
    const xcb_atom_t incrAtom = intern(connection, "INCR");
    xcb_set_selection_owner(connection, window, clipboard, XCB_CURRENT_TIME);
    // A round trip: the server has made this window the owner before anyone hears of it.
    std::free(xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, clipboard), nullptr));
    std::printf("%u\n", window);
    // Output to a pipe is buffered, so without the flush a reader would wait for the id while this
    // process sits in the event loop.
    std::fflush(stdout);

    // An INCR transfer in progress: requestor, property, what is left to send.
    struct Transfer {
        // There is a single slot: a new INCR request replaces whatever transfer it held.
        xcb_window_t requestor = XCB_WINDOW_NONE;
        xcb_atom_t property = XCB_ATOM_NONE;
        size_t sent = 0;
        bool done = true;
    } transfer;
    constexpr size_t chunk = 4096;

    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        // The top bit marks events sent by another client; masking it lets both kinds match.
        const int type = event->response_type & 0x7f;
        // When silent, the request is only freed, so the requestor gets no notify at all, not even
        // a refusal.
        if (type == XCB_SELECTION_REQUEST && !silent) {
            auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
            // Older clients may leave the property unset; the target's atom then names the
            // property to write.
            xcb_atom_t property = request->property == XCB_ATOM_NONE ? request->target : request->property;
            if (request->target == targets) {
                std::vector<xcb_atom_t> offered{targets};
                if (image) {
                    offered.push_back(png);
                } else {
                    offered.push_back(utf8);
                    if (!hint.empty())
                        offered.push_back(hintAtom);
                }
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, property, XCB_ATOM_ATOM, 32,
                                    offered.size(), offered.data());
            } else if (request->target == utf8 && !image && incr) {
                // The first answer carries only the total size, typed INCR; the text follows in
                // pieces.
                const uint32_t size = text.size();
                const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
                // Selected before the notify goes out, because the requestor's deletion of the
                // property is the signal for each piece. Event masks are kept per client, so the
                // requestor's own stays untouched.
                xcb_change_window_attributes(connection, request->requestor, XCB_CW_EVENT_MASK, &mask);
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, property, incrAtom, 32, 1,
                                    &size);
                transfer = {request->requestor, property, 0, false};
            } else if (request->target == utf8 && !image) {
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, property, utf8, 8,
                                    text.size(), text.data());
            } else if (request->target == hintAtom && !hint.empty()) {
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, property, hintAtom, 8,
                                    hint.size(), hint.data());
            } else {
                // A notify with no property is the refusal, for instance for UTF8_STRING under
                // --image.
                property = XCB_ATOM_NONE;
            }
            xcb_selection_notify_event_t notify{};
            notify.response_type = XCB_SELECTION_NOTIFY;
            notify.time = request->time;
            notify.requestor = request->requestor;
            notify.selection = request->selection;
            notify.target = request->target;
            notify.property = property;
            xcb_send_event(connection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<char*>(&notify));
            // Pushes the queued answer out before "served" is printed. With --incr that line
            // follows the size announcement, ahead of the pieces.
            xcb_flush(connection);
            if (tell && request->target == utf8 && property != XCB_ATOM_NONE) {
                std::puts("served");
                std::fflush(stdout);
            }
        } else if (type == XCB_PROPERTY_NOTIFY && !transfer.done) {
            auto* change = reinterpret_cast<xcb_property_notify_event_t*>(event);
            // Our own writes to the property also raise this event, with another state. Reacting
            // to them would overwrite a piece before it was read.
            if (change->window == transfer.requestor && change->atom == transfer.property &&
                change->state == XCB_PROPERTY_DELETE) {
                // 10000 bytes go out as 4096, 4096, 1808 and then 0; the empty piece tells the
                // requestor the text is complete. Cuts fall on bytes, so a UTF-8 character may
                // span two pieces.
                const size_t left = text.size() - transfer.sent;
                const size_t piece = left < chunk ? left : chunk;
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, transfer.requestor, transfer.property, utf8, 8,
                                    piece, text.data() + transfer.sent);
                transfer.sent += piece;
                if (piece == 0)
                    transfer.done = true;
                xcb_flush(connection);
            }
        }
        // Both request and change point into this event, so it is freed only after the branches
        // are finished.
        std::free(event);
    }
    xcb_disconnect(connection);
    return 0;
}
