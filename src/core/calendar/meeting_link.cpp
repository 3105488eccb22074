/*
 * Picks a call link out of free text in two stages. links looks for "://", widens each hit to a
 * whole link, trims its tail and parses it; isCall then checks scheme, host and path. find joins
 * the two, going through the texts in the order given and stopping at the first match, so the
 * caller's order sets the priority.
 */
#include "core/calendar/meeting_link.h"

#include <algorithm>

#include "core/foundation/text.h"
#include "core/foundation/unicode_text.h"

namespace quillmoor::MeetingLink {
namespace {

// These three are named because isCall has path rules of its own for them; callHosts lists them as
// well.
const QString kZoomHost = QStringLiteral("zoom.us");
const QString kZoomGovernmentHost = QStringLiteral("zoomgov.com");
const QString kSlackHost = QStringLiteral("app.slack.com");

bool isAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isSchemeCharacter(QChar c) {
    return isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
}

// Quotes and angle brackets end a link, so an address inside an HTML attribute or between < and >
// comes out without its wrapping.
bool endsLink(QChar c) {
    return isWhiteSpace(c.unicode()) || c == u'<' || c == u'>' || c == u'"';
}

// How often each bracket and the single quote occur in what is left of a link, kept up
// to date as trailing characters are dropped, so trimming reads the link once.
class PairCounts {
public:
    explicit PairCounts(QStringView link) {
        for (const QChar c : link)
            adjust(c, 1);
    }

    // Whether the character, the link's last, closes something opened earlier in it.
    bool closesWithin(QChar last) const {
        // A quote has no direction, so an even count, this one included, means it has a partner.
        if (last == u'\'')
            return m_quotes % 2 == 0;
        // Index 0 is round, 1 square and 2 curly. Any other character would land on 2, so callers
        // pass only closing brackets or the single quote.
        const int kind = last == u')' ? 0 : last == u']' ? 1 : 2;
        // The counts include the character itself: "(b)" has 1 against 1 and keeps its bracket,
        // "b)" has 0 against 1 and loses it.
        return m_open[kind] >= m_close[kind];
    }

    // Must be called for each character cut from the link, or the counts no longer describe what
    // is left.
    void drop(QChar c) { adjust(c, -1); }

private:
    void adjust(QChar c, qsizetype by) {
        switch (c.unicode()) {
        case u'(': m_open[0] += by; break;
        case u')': m_close[0] += by; break;
        case u'[': m_open[1] += by; break;
        case u']': m_close[1] += by; break;
        case u'{': m_open[2] += by; break;
        case u'}': m_close[2] += by; break;
        case u'\'': m_quotes += by; break;
        default: break;
        }
    }

    qsizetype m_open[3] = {};
    qsizetype m_close[3] = {};
    qsizetype m_quotes = 0;
};

// Drops trailing sentence punctuation, keeping brackets and quotes that close a pair
// opened inside the link (as in a wiki address ending in ")").
QStringView withoutTrailingPunctuation(QStringView link) {
    static const QString trailing = QStringLiteral(".,;:!?'\")]}");
    PairCounts counts(link);
    // From a tail of "b_(c))." the full stop goes first, then one bracket, since 1 is open and 2
    // close. At 1 against 1 the loop stops and leaves "b_(c)".
    while (!link.isEmpty()) {
        const QChar last = link.back();
        if (!trailing.contains(last))
            break;
        const bool closesPair = last == u')' || last == u']' || last == u'}' || last == u'\'';
        if (closesPair && counts.closesWithin(last))
            break;
        counts.drop(last);
        link.chop(1);
    }
    return link;
}

bool isRecognisedHost(const QString& host) {
    const QStringList& hosts = callHosts();
    return std::any_of(hosts.cbegin(), hosts.cend(), [&](const QString& known) {
        // The character before the suffix must be a dot, so "x.zoom.us" matches and "xzoom.us"
        // does not. The equality test comes first, so the index cannot fall to -1 when both are
        // the same length.
        return host == known || (host.endsWith(known) && host.at(host.size() - known.size() - 1) == u'.');
    });
}

}  // namespace

const QStringList& callHosts() {
    static const QStringList hosts = {
        kZoomHost,
        kZoomGovernmentHost,
        QStringLiteral("meet.google.com"),
        QStringLiteral("teams.microsoft.com"),
        QStringLiteral("teams.live.com"),
        QStringLiteral("webex.com"),
        QStringLiteral("facetime.apple.com"),
        QStringLiteral("whereby.com"),
        QStringLiteral("around.co"),
        QStringLiteral("meet.jit.si"),
        QStringLiteral("chime.aws"),
        QStringLiteral("gotomeeting.com"),
        QStringLiteral("meet.goto.com"),
        QStringLiteral("bluejeans.com"),
        kSlackHost,
        QStringLiteral("discord.gg"),
        QStringLiteral("tuple.app"),
    };
    return hosts;
}

QList<QUrl> links(const QString& text) {
    QList<QUrl> found;
    qsizetype from = 0;
    while (true) {
        const qsizetype separator = text.indexOf(QLatin1StringView("://"), from);
        if (separator < 0)
            break;
        qsizetype start = separator;
        while (start > 0 && isSchemeCharacter(text.at(start - 1)))
            --start;
        // A scheme begins with a letter.
        while (start < separator && !isAsciiLetter(text.at(start)))
            ++start;
        qsizetype end = separator + 3;
        while (end < text.size() && !endsLink(text.at(end)))
            ++end;
        // Set before the checks that skip a hit, so the search always advances. It also resumes
        // after the whole link, so a second "://" inside a query is not reported as a link of its
        // own.
        from = end;
        if (start == separator)
            continue;
        const QStringView link = withoutTrailingPunctuation(QStringView(text).sliced(start, end - start));
        if (link.size() <= separator - start + 3)
            continue;
        const QUrl url(link.toString(), QUrl::StrictMode);
        if (url.isValid())
            found.append(url);
    }
    return found;
}

bool isCall(const QUrl& url) {
    if (url.scheme().toLower() != u"https")
        return false;
    const QString host = url.host().toLower();
    if (host.isEmpty() || !isRecognisedHost(host))
        return false;
    const QString path = url.path(QUrl::FullyDecoded);
    // The host has already passed isRecognisedHost, so a plain suffix test is enough here. The
    // path must hold one of these parts, so a home page does not count as a call.
    if (host.endsWith(kZoomHost) || host.endsWith(kZoomGovernmentHost)) {
        return path.contains(u"/j/") || path.contains(u"/my/") || path.contains(u"/w/") || path.contains(u"/s/");
    }
    if (host == kSlackHost)
        return path.contains(u"/huddle/");
    // A bare "/" is one character and names no meeting; "/a" is the shortest path that passes.
    return graphemeCount(path) >= 2;
}

std::optional<QUrl> find(const QList<std::optional<QString>>& texts) {
    for (const std::optional<QString>& text : texts) {
        if (!text || text->isEmpty())
            continue;
        for (const QUrl& link : links(*text)) {
            if (isCall(link))
                return link;
        }
    }
    return std::nullopt;
}

}  // namespace quillmoor::MeetingLink
