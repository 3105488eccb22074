#include "app/platform/x11_clipboard_reader.h"

#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

#include <xcb/xcb.h>

namespace quillmoor::X11ClipboardReader {

namespace {

using ClipboardReaderClock = std::chrono::steady_clock;

struct ClipboardReaderFree {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using ClipboardReaderReply = std::unique_ptr<T, ClipboardReaderFree>;

struct ClipboardReaderDisconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

xcb_atom_t internClipboardAtom(xcb_connection_t* connection, const QByteArray& name) {
    const ClipboardReaderReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, quint16(name.size()), name.constData()), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The next event `wanted` accepts, waiting until `deadline`; none on time-out or a
// broken connection. Other events are dropped: the window exists only for this read.
ClipboardReaderReply<xcb_generic_event_t> waitForClipboardEvent(
    xcb_connection_t* connection, ClipboardReaderClock::time_point deadline,
    const std::function<bool(const xcb_generic_event_t&)>& wanted) {
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            ClipboardReaderReply<xcb_generic_event_t> owned(event);
            if (wanted(*owned))
                return owned;
        }
        if (xcb_connection_has_error(connection))
            return nullptr;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - ClipboardReaderClock::now());
        if (left.count() <= 0)
            return nullptr;
        pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
        ::poll(&descriptor, 1, int(left.count()));
    }
}

struct ClipboardReaderSession {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = XCB_WINDOW_NONE;
    xcb_atom_t clipboard = XCB_ATOM_NONE;
    xcb_atom_t property = XCB_ATOM_NONE;
    xcb_atom_t incr = XCB_ATOM_NONE;
    int timeoutMs = stepTimeoutMs;

    // The owner's data for `target`, at most `limit` bytes; none when refused, late,
    // or longer than the limit.
    std::optional<QByteArray> convert(xcb_atom_t target, qsizetype limit) const {
        const auto deadline = ClipboardReaderClock::now() + std::chrono::milliseconds(timeoutMs);
        xcb_delete_property(connection, window, property);
        xcb_convert_selection(connection, window, clipboard, target, property, XCB_CURRENT_TIME);
        xcb_flush(connection);
        const auto notify = waitForClipboardEvent(connection, deadline, [&](const xcb_generic_event_t& event) {
            if ((event.response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                return false;
            const auto& selection = reinterpret_cast<const xcb_selection_notify_event_t&>(event);
            return selection.requestor == window && selection.selection == clipboard;
        });
        if (!notify || reinterpret_cast<const xcb_selection_notify_event_t*>(notify.get())->property == XCB_ATOM_NONE)
            return std::nullopt;
        // Asking for one unit more than the limit tells a longer value by bytes_after.
        const quint32 units = quint32(limit / 4 + 2);
        const ClipboardReaderReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection, xcb_get_property(connection, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, units),
            nullptr));
        if (!reply)
            return std::nullopt;
        if (reply->type != incr) {
            if (reply->bytes_after > 0)
                return std::nullopt;
            QByteArray bytes(static_cast<const char*>(xcb_get_property_value(reply.get())),
                             xcb_get_property_value_length(reply.get()));
            if (bytes.size() > limit)
                return std::nullopt;
            return bytes;
        }
        // INCR: deleting the property (done by the read above) asks for each next piece;
        // an empty piece ends the transfer.
        xcb_flush(connection);
        QByteArray bytes;
        for (;;) {
            const auto piece = waitForClipboardEvent(connection, deadline, [&](const xcb_generic_event_t& event) {
                if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                    return false;
                const auto& change = reinterpret_cast<const xcb_property_notify_event_t&>(event);
                return change.window == window && change.atom == property && change.state == XCB_PROPERTY_NEW_VALUE;
            });
            if (!piece)
                return std::nullopt;
            const ClipboardReaderReply<xcb_get_property_reply_t> chunk(xcb_get_property_reply(
                connection, xcb_get_property(connection, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, units),
                nullptr));
            xcb_flush(connection);
            if (!chunk)
                return std::nullopt;
            const int length = xcb_get_property_value_length(chunk.get());
            if (length == 0)
                return bytes;
            bytes.append(static_cast<const char*>(xcb_get_property_value(chunk.get())), length);
            if (bytes.size() > limit)
                return std::nullopt;  // the owner's pending pieces die with this connection
        }
    }
};

}  // namespace

std::optional<Snapshot> read(const QByteArray& display, int timeoutMs, const QByteArray& selection) {
    int screenNumber = 0;
    const std::unique_ptr<xcb_connection_t, ClipboardReaderDisconnect> connection(
        xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber));
    if (!connection || xcb_connection_has_error(connection.get()))
        return std::nullopt;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return std::nullopt;
    const xcb_screen_t* screen = screens.data;

    ClipboardReaderSession session;
    session.connection = connection.get();
    session.timeoutMs = timeoutMs;
    session.clipboard = internClipboardAtom(connection.get(), selection);
    session.property = internClipboardAtom(connection.get(), "QUILLMOOR_CLIPBOARD_READ");
    session.incr = internClipboardAtom(connection.get(), "INCR");
    const xcb_atom_t targets = internClipboardAtom(connection.get(), "TARGETS");
    const xcb_atom_t utf8 = internClipboardAtom(connection.get(), "UTF8_STRING");
    const xcb_atom_t hint = internClipboardAtom(connection.get(), "x-kde-passwordManagerHint");
    if (session.clipboard == XCB_ATOM_NONE || session.property == XCB_ATOM_NONE)
        return std::nullopt;

    const ClipboardReaderReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        connection.get(), xcb_get_selection_owner(connection.get(), session.clipboard), nullptr));
    if (!owner || owner->owner == XCB_WINDOW_NONE)
        return std::nullopt;

    session.window = xcb_generate_id(connection.get());
    const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection.get(), XCB_COPY_FROM_PARENT, session.window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);

    // The formats first: an owner that cannot name them in time is not asked again.
    const std::optional<QByteArray> offered = session.convert(targets, 4 * 4096);
    if (!offered)
        return std::nullopt;
    Snapshot snapshot;
    QList<xcb_atom_t> atoms;
    for (qsizetype at = 0; at + 4 <= offered->size(); at += 4)
        atoms << *reinterpret_cast<const xcb_atom_t*>(offered->constData() + at);
    QList<xcb_get_atom_name_cookie_t> cookies;
    for (const xcb_atom_t atom : atoms)
        cookies << xcb_get_atom_name(connection.get(), atom);
    for (const xcb_get_atom_name_cookie_t cookie : cookies) {
        const ClipboardReaderReply<xcb_get_atom_name_reply_t> name(
            xcb_get_atom_name_reply(connection.get(), cookie, nullptr));
        if (name)
            snapshot.types << QString::fromUtf8(xcb_get_atom_name_name(name.get()),
                                                xcb_get_atom_name_name_length(name.get()));
    }
    if (hint != XCB_ATOM_NONE && atoms.contains(hint))
        snapshot.passwordManagerHint = session.convert(hint, 256).value_or(QByteArray());
    // A password manager's secret is never fetched at all.
    const bool secret = snapshot.passwordManagerHint.trimmed() == "secret";
    if (!secret && utf8 != XCB_ATOM_NONE && atoms.contains(utf8)) {
        if (const auto text = session.convert(utf8, maximumTextBytes))
            snapshot.text = QString::fromUtf8(*text);
    }
    xcb_destroy_window(connection.get(), session.window);
    xcb_flush(connection.get());
    return snapshot;
}

}  // namespace quillmoor::X11ClipboardReader
