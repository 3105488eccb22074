// FFmpeg's side of the H.264 movies, in a library of its own: the app loads it with its
// first movie, so a run that never records maps neither FFmpeg nor what it brings.

#include "app/controllers/recording/h264_movie_file.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <QtCore/QFile>
#include <QtGui/QImage>

namespace quillmoor {

namespace {

// Writes QImages as an H.264 movie through FFmpeg, and reads facts back from a movie file. A
// writer is set up by create, opens its file in start, takes frames with rising times in append,
// and ends in finish or cancel. Each image is scaled into one reused frame and sent to the
// encoder; drain then collects the packets, holding the newest back until its duration is known.
// The encoder, muxer and buffers live in Parts, which frees them with the writer. The inspection
// is separate: it demuxes a file, counts its streams and decodes its tail. Both are handed out
// through the exported entry at the end.
QString ffmpegErrorText(int code) {
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

struct MovieInputCloser {
    // FFmpeg's free functions take the address of a pointer so they can null it. Here that only
    // clears the by-value parameter, which is enough because unique_ptr drops its own copy.
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct MovieCodecFree {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct MoviePacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct MovieFrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

}  // namespace

namespace {

class FfmpegMovieFile final : public H264MovieFile {
public:
    // Leaves m_parts empty, so a usable object comes only from create, which fills it. The
    // constructor is public because make_unique has to reach it.
    explicit FfmpegMovieFile(H264MovieSettings settings) : H264MovieFile(std::move(settings)) {}

    static std::expected<std::unique_ptr<H264MovieFile>, ScreenRecordingError> create(H264MovieSettings settings);
    std::expected<void, ScreenRecordingError> start() override;
    bool started() const override { return m_started; }
    std::expected<void, ScreenRecordingError> append(const QImage& image, double seconds) override;
    std::expected<void, ScreenRecordingError> finish(double endSeconds) override;
    void cancel() override;

private:
    struct Parts;
    // Takes every packet the encoder has ready and writes all but the newest. endTime, in encoder
    // ticks, counts only when flushing is true, where it closes the last packet.
    std::expected<void, ScreenRecordingError> drain(bool flushing, qint64 endTime);

    std::unique_ptr<Parts> m_parts;
    bool m_started = false;
    // Set by both finish and cancel, and never reset: a closed writer refuses start, append and
    // finish. m_started stays true after closing, so both flags have to be checked.
    bool m_closed = false;
    // The tick of the last frame the encoder accepted. Starting at -1 lets a first frame at tick 0
    // pass the "must be later" test in append.
    qint64 m_lastTime = -1;
};

// Raw FFmpeg handles with a single owner. Each starts null and the destructor copes with null, so
// create can return at any step and leave the cleanup of a half-built set to it.
struct FfmpegMovieFile::Parts {
    AVCodecContext* codec = nullptr;
    AVFormatContext* format = nullptr;
    AVStream* stream = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    AVPacket* held = nullptr;  // the newest packet, written once the next one gives its duration

    ~Parts() {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        av_packet_free(&held);
        avcodec_free_context(&codec);
        if (format) {
            // avformat_free_context does not close the output file, so it is closed first. finish
            // and cancel null pb through avio_closep, which keeps this from closing it a second
            // time.
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

std::expected<std::unique_ptr<H264MovieFile>, ScreenRecordingError> FfmpegMovieFile::create(H264MovieSettings settings) {
    // The encoder's statistics are not ours to print; its errors come back as results.
    static std::once_flag quiet;
    // The log level is global to the process's FFmpeg, so it is set once rather than for each
    // movie.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
    const auto unavailable = [] { return std::unexpected(ScreenRecordingError::encoder(
                                      QStringLiteral("The video encoder is unavailable."))); };
    // YUV 4:2:0 stores one colour sample for each 2 by 2 block of pixels, so odd sizes are
    // refused: 640 by 480 passes, 641 by 480 does not. The timescale and frame rate become terms
    // of fractions below and must be positive.
    if (settings.size.width() < 2 || settings.size.height() < 2 || settings.size.width() % 2 ||
        settings.size.height() % 2 || settings.timescale <= 0 || settings.frameRate <= 0)
        return unavailable();
    auto file = std::make_unique<FfmpegMovieFile>(std::move(settings));
    file->m_parts = std::make_unique<Parts>();
    const H264MovieSettings& s = file->m_settings;
    Parts& parts = *file->m_parts;
    const AVCodec* encoder = avcodec_find_encoder_by_name("libx264");
    if (!encoder)
        return unavailable();
    parts.codec = avcodec_alloc_context3(encoder);
    if (!parts.codec)
        return unavailable();
    AVCodecContext* codec = parts.codec;
    codec->width = s.size.width();
    codec->height = s.size.height();
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is 1/timescale of a second, and append counts its times in these ticks. The frame
    // rate below is only the nominal one; the real spacing comes from each frame's pts.
    codec->time_base = AVRational{1, s.timescale};
    codec->framerate = AVRational{s.frameRate, 1};
    codec->bit_rate = s.bitRate;
    // Packets leave the encoder in presentation order, so each one's duration is known
    // from the next.
    codec->max_b_frames = 0;
    if (s.keyFrameInterval > 0)
        codec->gop_size = s.keyFrameInterval;
    const QByteArray container = s.container.toLatin1();
    if (avformat_alloc_output_context2(&parts.format, nullptr, container.constData(), nullptr) < 0 || !parts.format)
        return unavailable();
    // Some containers keep the codec headers once in the file header instead of in the stream. The
    // encoder must be told before avcodec_open2, which is when it produces them.
    if (parts.format->oformat->flags & AVFMT_GLOBALHEADER)
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", s.realTime ? "veryfast" : "fast", 0);
    const int opened = avcodec_open2(codec, encoder, &options);
    // avcodec_open2 leaves a dictionary of the options it did not use, so it is freed on success
    // and failure alike.
    av_dict_free(&options);
    if (opened < 0)
        return unavailable();
    parts.stream = avformat_new_stream(parts.format, nullptr);
    // Copied only after the encoder is open, because the parameters include the header data it
    // made while opening.
    if (!parts.stream || avcodec_parameters_from_context(parts.stream->codecpar, codec) < 0)
        return unavailable();
    // This is a request: avformat_write_header may choose another time base, which is why drain
    // rescales each packet.
    parts.stream->time_base = codec->time_base;
    parts.frame = av_frame_alloc();
    parts.packet = av_packet_alloc();
    if (!parts.frame || !parts.packet)
        return unavailable();
    parts.frame->format = codec->pix_fmt;
    parts.frame->width = codec->width;
    parts.frame->height = codec->height;
    // The format and size must be set before this call, since it works out the plane sizes from
    // them.
    if (av_frame_get_buffer(parts.frame, 0) < 0)
        return unavailable();
    return std::unique_ptr<H264MovieFile>(std::move(file));
}

std::expected<void, ScreenRecordingError> FfmpegMovieFile::start() {
    const auto failed = [](const QString& why) {
        return std::unexpected(ScreenRecordingError::encoder(
            why.isEmpty() ? QStringLiteral("The video writer could not start.") : why));
    };
    if (m_started || m_closed)
        return failed({});
    // Created here, exclusively and owner-only, so an existing file is never truncated;
    // libavformat then opens the file that is now ours.
    const QByteArray name = QFile::encodeName(m_settings.path);
    // O_EXCL makes the call fail if the name already exists, and O_NOFOLLOW refuses a symbolic
    // link as the last part of the path. Mode 0600 lets only the owner read and write.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::unexpected(ScreenRecordingError::system(
            QStringLiteral("The file %1 could not be created: %2").arg(m_settings.path, qt_error_string(errno))));
    ::close(fd);
    Parts& parts = *m_parts;
    int result = avio_open(&parts.format->pb, name.constData(), AVIO_FLAG_WRITE);
    if (result < 0)
        return failed(ffmpegErrorText(result));
    AVDictionary* options = nullptr;
    // The option is in microseconds, so 2 seconds becomes 2000000. At zero or below it is left out
    // and the muxer keeps its default.
    if (m_settings.fragmentSeconds > 0)
        av_dict_set_int(&options, "frag_duration", qint64(m_settings.fragmentSeconds * 1'000'000), 0);
    result = avformat_write_header(parts.format, &options);
    av_dict_free(&options);
    if (result < 0)
        return failed(ffmpegErrorText(result));
    // Set only once the header is written, since append and finish rely on a muxer that is ready
    // for packets.
    m_started = true;
    return {};
}

std::expected<void, ScreenRecordingError> FfmpegMovieFile::append(const QImage& image, double seconds) {
    const auto rejected = [](const QString& why) {
        return std::unexpected(ScreenRecordingError::encoder(
            why.isEmpty() ? QStringLiteral("The video encoder rejected a frame.") : why));
    };
    if (!m_started || m_closed || image.isNull() || !std::isfinite(seconds))
        return rejected({});
    // Rounds to the nearest tick: at a timescale of 600, 0.5 seconds is tick 300. Two images that
    // round to the same tick count as duplicates, and the second is refused, as is one that goes
    // back in time.
    const qint64 time = qint64(std::llround(seconds * m_settings.timescale));
    if (time <= m_lastTime)
        return rejected({});
    Parts& parts = *m_parts;
    // In memory on a little-endian machine both formats lie as B, G, R, A, which is what the
    // scaler is told to expect. Any other format is converted first.
    const QImage source = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                              ? image
                              : image.convertToFormat(QImage::Format_RGB32);
    // Reuses the scaler while the image size stays the same and replaces it when it changes. The
    // old context may be freed in the call, so the result has to go back into parts.scaler.
    parts.scaler = sws_getCachedContext(parts.scaler, source.width(), source.height(), AV_PIX_FMT_BGRA,
                                        m_settings.size.width(), m_settings.size.height(), AV_PIX_FMT_YUV420P,
                                        SWS_BICUBIC, nullptr, nullptr, nullptr);
    // The encoder may still hold a reference to the last picture's buffer. This gives the frame a
    // fresh buffer in that case, so the scaler does not draw over a picture still being encoded.
    if (!parts.scaler || av_frame_make_writable(parts.frame) < 0)
        return rejected({});
    const uint8_t* planes[1] = {source.constBits()};
    const int strides[1] = {int(source.bytesPerLine())};
    sws_scale(parts.scaler, planes, strides, 0, source.height(), parts.frame->data, parts.frame->linesize);
    parts.frame->pts = time;
    const int sent = avcodec_send_frame(parts.codec, parts.frame);
    if (sent < 0)
        return rejected(ffmpegErrorText(sent));
    // Moved on only after the encoder took the frame, so a refused image does not use up its time.
    m_lastTime = time;
    return drain(false, 0);
}

std::expected<void, ScreenRecordingError> FfmpegMovieFile::drain(bool flushing, qint64 endTime) {
    Parts& parts = *m_parts;
    const auto write = [&](AVPacket* packet) -> std::expected<void, ScreenRecordingError> {
        packet->stream_index = parts.stream->index;
        // Converts pts, dts and duration from encoder ticks to the stream's: if the muxer chose
        // 1/1200 for a timescale of 600, pts 300 becomes 600. Durations must therefore be set
        // before write is called.
        av_packet_rescale_ts(packet, parts.codec->time_base, parts.stream->time_base);
        const int written = av_write_frame(parts.format, packet);
        // av_write_frame leaves the packet with its caller. Unreferencing it here leaves held
        // blank, ready to receive the next packet.
        av_packet_unref(packet);
        if (written < 0)
            return std::unexpected(ScreenRecordingError::encoder(ffmpegErrorText(written)));
        return {};
    };
    for (;;) {
        const int received = avcodec_receive_packet(parts.codec, parts.packet);
        // EAGAIN means the encoder wants more frames first, and EOF that a flush has given up its
        // last packet. Both are normal ends of the loop.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            break;
        if (received < 0)
            return std::unexpected(ScreenRecordingError::encoder(ffmpegErrorText(received)));
        if (parts.held) {
            // With the held packet at 300 and the new one at 320, the held one lasts 20 ticks. The
            // floor of 1 keeps a duration from being zero or negative.
            parts.held->duration = std::max<int64_t>(1, parts.packet->pts - parts.held->pts);
            if (auto written = write(parts.held); !written)
                return written;
        } else {
            parts.held = av_packet_alloc();
            if (!parts.held)
                return std::unexpected(ScreenRecordingError::encoder(QStringLiteral("Out of memory.")));
        }
        // Moves the data without copying and leaves parts.packet blank for the next receive.
        av_packet_move_ref(parts.held, parts.packet);
    }
    // The last packet has no successor, so the movie's end gives its duration. Without a held
    // packet, as when no frame was ever appended, there is nothing to write.
    if (flushing && parts.held && parts.held->data) {
        parts.held->duration = std::max<int64_t>(1, endTime - parts.held->pts);
        return write(parts.held);
    }
    return {};
}

std::expected<void, ScreenRecordingError> FfmpegMovieFile::finish(double endSeconds) {
    if (!m_started || m_closed)
        return std::unexpected(ScreenRecordingError::invalidOutput());
    Parts& parts = *m_parts;
    // A null frame tells the encoder that no more will come, so it releases what it has buffered.
    // EOF here means it was already told, and draining can go on.
    const int sent = avcodec_send_frame(parts.codec, nullptr);
    if (sent < 0 && sent != AVERROR_EOF) {
        cancel();
        return std::unexpected(ScreenRecordingError::encoder(ffmpegErrorText(sent)));
    }
    // The end is at least one tick after the last frame. With that frame at 320 and a timescale of
    // 600, an end of 0.6 seconds gives 360, while 0.5 seconds gives 321.
    const qint64 end = std::max(m_lastTime + 1, qint64(std::llround(endSeconds * m_settings.timescale)));
    if (auto drained = drain(true, end); !drained) {
        cancel();
        return drained;
    }
    // The trailer is written through pb, so it has to come before the file is closed. Its result
    // is looked at only after closing, so a failed trailer still leaves the writer closed.
    const int trailer = av_write_trailer(parts.format);
    avio_closep(&parts.format->pb);
    m_closed = true;
    if (trailer < 0)
        return std::unexpected(ScreenRecordingError::encoder(ffmpegErrorText(trailer)));
    return {};
}

// Closes the file without draining the encoder or writing a trailer. After finish or an earlier
// cancel it does nothing; the rest of Parts stays until the writer is destroyed.
void FfmpegMovieFile::cancel() {
    if (m_closed)
        return;
    m_closed = true;
    if (m_parts->format && m_parts->format->pb)
        avio_closep(&m_parts->format->pb);
}

// Only a file that cannot be opened or probed gives an error. Later failures return what is known
// so far, with lastFrame left as it was.
std::expected<MovieInspection, QString> inspectFfmpegMovie(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    AVFormatContext* raw = nullptr;
    if (const int opened = avformat_open_input(&raw, name.constData(), nullptr, nullptr); opened < 0)
        return std::unexpected(ffmpegErrorText(opened));
    const std::unique_ptr<AVFormatContext, MovieInputCloser> input(raw);
    if (const int found = avformat_find_stream_info(raw, nullptr); found < 0)
        return std::unexpected(ffmpegErrorText(found));
    MovieInspection inspection;
    int video = -1;
    for (unsigned index = 0; index < raw->nb_streams; ++index) {
        const AVCodecParameters* parameters = raw->streams[index]->codecpar;
        if (parameters->codec_type == AVMEDIA_TYPE_VIDEO) {
            // The first video stream is the one described, while all of them are counted.
            if (video < 0)
                video = int(index);
            ++inspection.videoStreams;
        } else if (parameters->codec_type == AVMEDIA_TYPE_AUDIO) {
            ++inspection.audioStreams;
        }
    }
    if (video < 0)
        return inspection;
    const AVStream* stream = raw->streams[video];
    inspection.size = QSize(stream->codecpar->width, stream->codecpar->height);
    inspection.h264 = stream->codecpar->codec_id == AV_CODEC_ID_H264;
    // Stream durations are in the stream's own ticks: 900 at 1/600 is 1.5 seconds. The container's
    // duration, used as a fallback, is in units of AV_TIME_BASE, which are microseconds.
    if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE)
        inspection.duration = double(stream->duration) * av_q2d(stream->time_base);
    else if (raw->duration > 0)
        inspection.duration = double(raw->duration) / AV_TIME_BASE;
    // The last frame: from the last key frame to the end, so a long movie is not decoded whole.
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder)
        return inspection;
    const std::unique_ptr<AVCodecContext, MovieCodecFree> codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0 ||
        avcodec_open2(codec.get(), decoder, nullptr) < 0)
        return inspection;
    // The target is the stream's end on its own clock, so a start time other than zero is added.
    // The backward flag lands on a key frame at or before it, where decoding can begin.
    if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE)
        av_seek_frame(raw, video, stream->start_time == AV_NOPTS_VALUE ? stream->duration
                                                                       : stream->start_time + stream->duration,
                      AVSEEK_FLAG_BACKWARD);
    const std::unique_ptr<AVPacket, MoviePacketFree> packet(av_packet_alloc());
    const std::unique_ptr<AVFrame, MovieFrameFree> frame(av_frame_alloc());
    if (!packet || !frame)
        return inspection;
    // Empties the decoder after each packet, so it has room for the next one. Each picture
    // overwrites the size, which leaves that of the last one decoded.
    const auto receive = [&] {
        while (avcodec_receive_frame(codec.get(), frame.get()) == 0) {
            inspection.lastFrame = QSize(frame->width, frame->height);
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(raw, packet.get()) >= 0) {
        if (packet->stream_index == video && avcodec_send_packet(codec.get(), packet.get()) >= 0)
            receive();
        av_packet_unref(packet.get());
    }
    // A null packet flushes the decoder, which may still be holding back the final pictures.
    avcodec_send_packet(codec.get(), nullptr);
    receive();
    return inspection;
}

}  // namespace

}  // namespace quillmoor

// C linkage keeps the symbol's name unmangled, so it can be looked up by name after loading. The
// table is static, so the returned pointer stays good while the library is loaded and the caller
// must not free it.
extern "C" __attribute__((visibility("default"))) const quillmoor::MovieCodecEntry* quillmoor_movie_codec_entry() {
    static const quillmoor::MovieCodecEntry entry{&quillmoor::FfmpegMovieFile::create, &quillmoor::inspectFfmpegMovie};
    return &entry;
}
