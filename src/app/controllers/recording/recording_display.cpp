/*
 * Takes still pictures of a root window area over a private X connection that opens at first use.
 * grab() copies the pixels, through shared memory when it can and through a plain image request
 * otherwise, then paints the pointer and blacks out our own windows. displayRect() supplies the
 * rectangle of an output. The public overrides lock one mutex, since they share the connection,
 * its memory segment and the window list.
 */
#include "app/controllers/recording/recording_display.h"

#include <cstdlib>
#include <cstring>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <xcb/randr.h>
#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <QtGui/QPainter>
#include <QtGui/QRegion>

#include "app/controllers/lifecycle/display_preference.h"

namespace quillmoor {

namespace {

template <typename Reply>
using RecordingReply = std::unique_ptr<Reply, decltype(&std::free)>;

// XCB replies are allocated with malloc and belong to the caller. A null reply is fine here:
// unique_ptr does not call its deleter for null.
template <typename Reply>
RecordingReply<Reply> recordingReply(Reply* reply) {
    return RecordingReply<Reply>(reply, &std::free);
}

ScreenRecordingError recordingDisplayGone() {
    return ScreenRecordingError::displayUnavailable();
}

}  // namespace

// The X connection, what the server answered about its extensions, and one shared memory segment
// reused between grabs. A null `xcb` means there is no display.
struct RecordingDisplay::Connection {
    xcb_connection_t* xcb = nullptr;
    xcb_window_t root = 0;
    bool randr = false;
    bool xfixes = false;
    bool shape = false;
    bool shm = false;
    int shmId = -1;
    void* shmAddress = nullptr;
    size_t shmSize = 0;
    xcb_shm_seg_t segment = 0;

    ~Connection() {
        releaseSegment();
        if (xcb)
            xcb_disconnect(xcb);
    }

    // Each step is skipped when there is nothing to undo and the fields are reset, so it can be
    // called at any stage of a half-built segment. It must run before the disconnect, because the
    // detach is a request on that connection.
    void releaseSegment() {
        if (segment && xcb)
            xcb_shm_detach(xcb, segment);
        segment = 0;
        if (shmAddress)
            ::shmdt(shmAddress);
        shmAddress = nullptr;
        shmSize = 0;
        shmId = -1;
    }

    // Keeps a segment that is large enough and replaces a smaller one. After a 1920 × 1080 grab
    // (8,294,400 bytes), a 1280 × 720 one (3,686,400 bytes) reuses the memory.
    bool ensureSegment(size_t size) {
        if (shmAddress && shmSize >= size)
            return true;
        releaseSegment();
        // Private to this process and removed at once: only the X server attaches it.
        shmId = ::shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (shmId < 0)
            return false;
        shmAddress = ::shmat(shmId, nullptr, 0);
        segment = xcb_generate_id(xcb);
        const auto cookie = xcb_shm_attach_checked(xcb, segment, uint32_t(shmId), 0);
        // Waits for the server's answer, so its attach is settled before the segment is marked for
        // removal below. Marked memory lives on until the last side detaches.
        xcb_generic_error_t* error = xcb_request_check(xcb, cookie);
        ::shmctl(shmId, IPC_RMID, nullptr);
        // shmat() reports failure as -1, not null; it becomes null below so that releaseSegment()
        // does not hand it to shmdt().
        if (shmAddress == reinterpret_cast<void*>(-1) || error) {
            std::free(error);
            if (shmAddress == reinterpret_cast<void*>(-1))
                shmAddress = nullptr;
            segment = 0;
            releaseSegment();
            return false;
        }
        shmSize = size;
        return true;
    }
};

RecordingDisplay::RecordingDisplay() = default;

// Connected at the first use, so a store that never records never talks to the server.
RecordingDisplay::Connection& RecordingDisplay::connection() {
    // A failed connection is kept as well, with a null `xcb`, so later calls do not try again;
    // displayRect() and grab() check for it.
    if (m_connection)
        return *m_connection;
    m_connection = std::make_unique<Connection>();
    Connection& c = *m_connection;
    int screenNumber = 0;
    c.xcb = xcb_connect(nullptr, &screenNumber);
    if (!c.xcb || xcb_connection_has_error(c.xcb)) {
        // xcb_connect() returns an object even when it fails, and that object still has to be
        // released. Clearing the pointer keeps the destructor from releasing it twice.
        if (c.xcb)
            xcb_disconnect(c.xcb);
        c.xcb = nullptr;
        return c;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c.xcb));
    for (int n = 0; n < screenNumber && screens.rem; ++n)
        xcb_screen_next(&screens);
    c.root = screens.rem ? screens.data->root : 0;
    // All four questions are sent before the first answer is awaited, which saves waiting for the
    // server four times over. XFIXES also requires this version exchange before its other
    // requests.
    const auto randrCookie = xcb_randr_query_version(c.xcb, 1, 3);
    const auto xfixesCookie = xcb_xfixes_query_version(c.xcb, 4, 0);
    const auto shmCookie = xcb_shm_query_version(c.xcb);
    const auto shapeCookie = xcb_shape_query_version(c.xcb);
    auto randr = recordingReply(xcb_randr_query_version_reply(c.xcb, randrCookie, nullptr));
    auto xfixes = recordingReply(xcb_xfixes_query_version_reply(c.xcb, xfixesCookie, nullptr));
    auto shm = recordingReply(xcb_shm_query_version_reply(c.xcb, shmCookie, nullptr));
    auto shape = recordingReply(xcb_shape_query_version_reply(c.xcb, shapeCookie, nullptr));
    // The "current" resources request used by displayRect() arrived with RandR 1.3.
    c.randr = randr && (randr->major_version > 1 || randr->minor_version >= 3);
    c.xfixes = bool(xfixes);
    c.shm = bool(shm);
    c.shape = bool(shape);
    return c;
}

RecordingDisplay::~RecordingDisplay() = default;

// Finds the output whose name maps to `displayID` and answers with its CRTC's place on the root,
// in device pixels. No match, or a match without a usable CRTC, gives no rectangle.
std::optional<QRect> RecordingDisplay::displayRect(quint32 displayID) {
    const std::lock_guard lock(m_mutex);
    Connection& c = connection();
    if (!c.xcb || !c.randr)
        return std::nullopt;
    // Reads the configuration the server already knows, without making it probe the monitors
    // again.
    auto resources = recordingReply(xcb_randr_get_screen_resources_current_reply(
        c.xcb, xcb_randr_get_screen_resources_current(c.xcb, c.root), nullptr));
    if (!resources)
        return std::nullopt;
    const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(resources.get());
    const int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
    for (int n = 0; n < count; ++n) {
        auto output = recordingReply(xcb_randr_get_output_info_reply(
            c.xcb, xcb_randr_get_output_info(c.xcb, outputs[n], resources->config_timestamp), nullptr));
        // A connected output without a CRTC is switched off and shows no part of the root.
        if (!output || output->connection != XCB_RANDR_CONNECTION_CONNECTED || output->crtc == XCB_NONE)
            continue;
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(output.get())),
                                               xcb_randr_get_output_info_name_length(output.get()));
        if (DisplayPreference::numberForName(name) != displayID)
            continue;
        auto crtc = recordingReply(xcb_randr_get_crtc_info_reply(
            c.xcb, xcb_randr_get_crtc_info(c.xcb, output->crtc, resources->config_timestamp), nullptr));
        if (!crtc || crtc->width == 0 || crtc->height == 0)
            return std::nullopt;
        return QRect(crtc->x, crtc->y, crtc->width, crtc->height);
    }
    return std::nullopt;
}

void RecordingDisplay::setOwnWindows(const QList<quintptr>& windows) {
    const std::lock_guard lock(m_mutex);
    m_ownWindows = windows;
}

// Takes no lock itself because grab() calls it with m_mutex held, and a std::mutex cannot be
// locked again by the same thread.
QRegion RecordingDisplay::ownRegion() {
    Connection& c = connection();
    QRegion region;
    for (const quintptr id : std::as_const(m_ownWindows)) {
        const auto window = xcb_window_t(id);
        auto attributes = recordingReply(
            xcb_get_window_attributes_reply(c.xcb, xcb_get_window_attributes(c.xcb, window), nullptr));
        // A window that is gone or not on screen hides nothing, so it is passed over.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        auto geometry = recordingReply(xcb_get_geometry_reply(c.xcb, xcb_get_geometry(c.xcb, window), nullptr));
        // Translating the window's own (0, 0) gives its place on the root even when a window
        // manager has put it inside a frame; the geometry reply's position is relative to the
        // parent.
        auto origin = recordingReply(
            xcb_translate_coordinates_reply(c.xcb, xcb_translate_coordinates(c.xcb, window, c.root, 0, 0), nullptr));
        if (!geometry || !origin)
            continue;
        const QPoint offset(origin->dst_x, origin->dst_y);
        QRegion shaped;
        if (c.shape) {
            // The panel takes input only on its drawn silhouette: that is what shows.
            auto rectangles = recordingReply(xcb_shape_get_rectangles_reply(
                c.xcb, xcb_shape_get_rectangles(c.xcb, window, XCB_SHAPE_SK_INPUT), nullptr));
            if (rectangles) {
                const xcb_rectangle_t* list = xcb_shape_get_rectangles_rectangles(rectangles.get());
                const int count = xcb_shape_get_rectangles_rectangles_length(rectangles.get());
                for (int n = 0; n < count; ++n)
                    shaped += QRect(list[n].x, list[n].y, list[n].width, list[n].height);
            }
        }
        const QRect bounds(0, 0, geometry->width, geometry->height);
        // Without any input rectangles the whole window counts. A 400 × 100 window at (760, 0)
        // with the input rectangle (50, 0, 300, 80) adds (810, 0, 300, 80).
        region += (shaped.isEmpty() ? QRegion(bounds) : shaped.intersected(bounds)).translated(offset);
    }
    return region;
}

// An empty rectangle or a lost connection is answered as an unavailable display, as is a failure
// of both ways of reading pixels.
std::expected<QImage, ScreenRecordingError> RecordingDisplay::grab(const QRect& rect) {
    const std::lock_guard lock(m_mutex);
    Connection& c = connection();
    if (!c.xcb || xcb_connection_has_error(c.xcb) || rect.isEmpty())
        return std::unexpected(recordingDisplayGone());
    QImage image(rect.size(), QImage::Format_RGB32);
    const size_t size = size_t(rect.width()) * size_t(rect.height()) * 4;
    bool grabbed = false;
    if (c.shm && c.ensureSegment(size)) {
        auto reply = recordingReply(xcb_shm_get_image_reply(
            c.xcb,
            xcb_shm_get_image(c.xcb, c.root, int16_t(rect.x()), int16_t(rect.y()), uint16_t(rect.width()),
                              uint16_t(rect.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, c.segment, 0),
            nullptr));
        // Shallower screens are refused, since the copy takes four bytes for each pixel. Copying
        // also frees the segment for the next grab while the caller keeps this image.
        if (reply && reply->depth >= 24) {
            for (int row = 0; row < rect.height(); ++row)
                std::memcpy(image.scanLine(row), static_cast<const uchar*>(c.shmAddress) + size_t(row) * rect.width() * 4,
                            size_t(rect.width()) * 4);
            grabbed = true;
        }
    }
    if (!grabbed) {
        auto reply = recordingReply(xcb_get_image_reply(
            c.xcb,
            xcb_get_image(c.xcb, XCB_IMAGE_FORMAT_Z_PIXMAP, c.root, int16_t(rect.x()), int16_t(rect.y()),
                          uint16_t(rect.width()), uint16_t(rect.height()), ~0u),
            nullptr));
        if (!reply || reply->depth < 24 || size_t(xcb_get_image_data_length(reply.get())) < size)
            return std::unexpected(recordingDisplayGone());
        const uint8_t* data = xcb_get_image_data(reply.get());
        for (int row = 0; row < rect.height(); ++row)
            std::memcpy(image.scanLine(row), data + size_t(row) * rect.width() * 4, size_t(rect.width()) * 4);
    }
    QPainter painter(&image);
    // Painted before the black fill, so a pointer over one of our windows is covered too.
    if (c.xfixes) {
        auto cursor = recordingReply(
            xcb_xfixes_get_cursor_image_reply(c.xcb, xcb_xfixes_get_cursor_image(c.xcb), nullptr));
        if (cursor && cursor->width > 0 && cursor->height > 0) {
            // 32-bit premultiplied ARGB, one value per pixel.
            const uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(cursor.get());
            // Wraps the reply's memory without copying it, so `cursor` has to outlive `pointer`.
            const QImage pointer(reinterpret_cast<const uchar*>(pixels), cursor->width, cursor->height,
                                 cursor->width * 4, QImage::Format_ARGB32_Premultiplied);
            // The hot spot sits at the reported position: with x 2000, hot spot 4 and a rectangle
            // starting at 1920, the picture is drawn at 76.
            painter.drawImage(QPoint(cursor->x - cursor->xhot - rect.x(), cursor->y - cursor->yhot - rect.y()),
                              pointer);
        }
    }
    // What lies under our own windows cannot be captured on X11: they are filled black.
    const QRegion own = ownRegion().intersected(rect).translated(-rect.topLeft());
    for (const QRect& part : own)
        painter.fillRect(part, Qt::black);
    // Painting must end before the image is handed out.
    painter.end();
    return image;
}

}  // namespace quillmoor
