/*
 * Turns text into the separate strings a view paints line by line, and puts break points into long
 * words for labels that wrap by themselves, with no state shared between the two.
 */
#include "app/ui/wrapped_lines.h"

#include <algorithm>

#include <QtGui/QFontMetricsF>
#include <QtGui/QTextLayout>
#include <QtCore/QTextBoundaryFinder>

namespace quillmoor {

QStringList wrappedLines(const QString& text, const QFont& font, double width, int maxLines) {
    QStringList lines;
    if (text.isEmpty())
        return lines;
    const double room = std::max(1.0, width);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(room);
        // With a limit of 3 this is met once two lines are stored, so the third takes all the text
        // left. A limit of 0 or less never matches, as the left side starts at 1.
        if (lines.size() + 1 == maxLines) {
            // Line breaks left in the rest would be drawn as boxes on one line.
            const QString rest = text.mid(line.textStart()).simplified();
            lines.append(QFontMetricsF(font).elidedText(rest, Qt::ElideRight, room));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

QString breakableText(const QString& text, int longWord) {
    QString result;
    result.reserve(text.size());
    qsizetype wordStart = 0;
    const auto flush = [&](qsizetype end) {
        const QString word = text.mid(wordStart, end - wordStart);
        if (word.size() <= longWord) {
            result += word;
            return;
        }
        // Between grapheme clusters, so no accent or surrogate pair is split.
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, word);
        qsizetype from = 0;
        for (qsizetype at = graphemes.toNextBoundary(); at > 0; at = graphemes.toNextBoundary()) {
            // The first cluster gets no mark before it, so a 17-letter word ends up with 16 break
            // points and none at either edge.
            if (from > 0)
                result += QChar(0x200B);
            result += word.mid(from, at - from);
            from = at;
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isSpace()) {
            flush(i);
            result += text.at(i);
            wordStart = i + 1;
        }
    }
    // The last word has no space after it to trigger a flush, so it is written here.
    flush(text.size());
    return result;
}

}  // namespace quillmoor
