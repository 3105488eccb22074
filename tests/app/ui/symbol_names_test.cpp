// Every symbol name the sources use must draw a real icon, not the placeholder square.
// Names travel through variables, tables and functions, so the sources are read as text:
// a string literal is taken as a symbol name when its statement mentions a symbol or
// glyph, when it is returned by (or listed in) something named after symbols, or when it
// has the dotted shape of a symbol name anywhere at all. Texts of that shape that are no
// symbols (hosts, app ids, file and object names) are listed in kNotSymbols; a new one
// fails here, named with its file, until it is added there or to the symbol table.

#include <algorithm>

#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QMap>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtGui/QImage>

#include "app/ui/quillmoor_symbols.h"

using namespace quillmoor;

namespace {

struct Literal {
    QString text;
    qsizetype offset;  // where it stood in its statement's code
};

// Symbol names are lowercase words joined by dots ("battery.25percent", "bell").
bool hasSymbolShape(const QString& text) {
    static const QRegularExpression shape(QStringLiteral("^[a-z][a-z0-9]*(\\.[a-z0-9]+)*$"));
    return shape.match(text).hasMatch();
}

// Texts of a symbol name's shape that are no symbol names. Add a new one here, one
// text or wildcard pattern a line; the scan takes every dotted text for a symbol name
// and, in code about symbols or glyphs, every lowercase word.
const QStringList kNotSymbols{
    QStringLiteral("cloudy"), QStringLiteral("lightrain"),  // weather service symbol codes
    QStringLiteral("capture.png"), QStringLiteral("frames.csv"), QStringLiteral("sample.mov"),  // self-check files
    QStringLiteral("com.*"), QStringLiteral("org.*"), QStringLiteral("net.*"),  // app ids
    QStringLiteral("co.*"), QStringLiteral("ai.*"), QStringLiteral("us.*"),
    QStringLiteral("app.*"), QStringLiteral("settings.*"), QStringLiteral("hooks.*"),  // logging and object names
    QStringLiteral("sandbox.*"), QStringLiteral("removal.*"),
    QStringLiteral("zoom.real"),  // a meeting app's process name
    QStringLiteral("*.com"), QStringLiteral("*.co"), QStringLiteral("*.us"),  // hosts
    QStringLiteral("*.gg"), QStringLiteral("*.si"), QStringLiteral("*.aws"), QStringLiteral("*.app"),
    QStringLiteral("*.json"), QStringLiteral("*.json.*"), QStringLiteral("*.js"),  // file names
    QStringLiteral("*.db"), QStringLiteral("*.db.*"), QStringLiteral("*.log"), QStringLiteral("*.log.*"),
    QStringLiteral("*.sock"), QStringLiteral("*.desktop"), QStringLiteral("*.yml"),
    QStringLiteral("x.x"),  // a placeholder model number
    QStringLiteral("*.png"), QStringLiteral("flights.*"),  // self-check images and suite names
    QStringLiteral("t"), QStringLiteral("d"),  // a self-check notice's sample title and detail
    QStringLiteral("core.*"), QStringLiteral("diff.*"), QStringLiteral("clean.*"),  // git settings the risk flags read
    QStringLiteral("credential.*"), QStringLiteral("gpg.*"), QStringLiteral("sendemail.*"),
    QStringLiteral("sequence.*"), QStringLiteral("web.*"),
    QStringLiteral("ld.so"),  // the dynamic loader, which the risk flags follow as a program
};

bool isNotSymbol(const QString& text) {
    static const QList<QRegularExpression> patterns = [] {
        QList<QRegularExpression> list;
        for (const QString& pattern : kNotSymbols)
            list << QRegularExpression(QRegularExpression::wildcardToRegularExpression(
                        pattern, QRegularExpression::UnanchoredWildcardConversion).prepend(u'^').append(u'$'));
        return list;
    }();
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const QRegularExpression& pattern) { return pattern.match(text).hasMatch(); });
}

bool mentionsSymbols(const QString& code) {
    return code.contains(u"symbol", Qt::CaseInsensitive) || code.contains(u"glyph", Qt::CaseInsensitive);
}

// Walks one source file: comments, character literals and raw strings are skipped;
// statements end at ';', '{' and '}', and a brace opened in a symbol context keeps it.
void collect(const QString& s, const QString& file, QMap<QString, QString>& names) {
    QString code;
    QList<Literal> literals;
    QList<bool> context{false};
    const auto flush = [&] {
        const bool own = mentionsSymbols(code);
        static const QRegularExpression returnWord(QStringLiteral("\\breturn\\b"));
        const QRegularExpressionMatch returned = returnWord.match(code);
        for (const Literal& literal : literals) {
            if (!hasSymbolShape(literal.text) || literal.text == u"symbol" || literal.text == u"glyph")
                continue;
            // Inside a symbol function only what it returns is a name; what it compares is input.
            const bool inherited =
                context.last() && (!returned.hasMatch() || literal.offset >= returned.capturedStart());
            const bool dotted = literal.text.contains(u'.');
            if ((own || inherited || dotted) && !isNotSymbol(literal.text) && !names.contains(literal.text))
                names.insert(literal.text, file);
        }
        literals.clear();
    };
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = s[i];
        if (s.mid(i, 2) == u"//") {
            const qsizetype end = s.indexOf(u'\n', i);
            i = end < 0 ? n : end;
        } else if (s.mid(i, 2) == u"/*") {
            const qsizetype end = s.indexOf(u"*/", i);
            i = end < 0 ? n : end + 2;
        } else if (c == u'R' && i + 1 < n && s[i + 1] == u'"') {
            const qsizetype open = s.indexOf(u'(', i);
            const QString close = u')' + s.mid(i + 2, open - i - 2) + u'"';
            const qsizetype end = s.indexOf(close, open);
            i = end < 0 ? n : end + close.size();
        } else if (c == u'"') {
            QString text;
            qsizetype j = i + 1;
            for (; j < n && s[j] != u'"'; ++j) {
                if (s[j] == u'\\')
                    text += s[j++];
                text += s[j];
            }
            literals.append({text, code.size()});
            i = j + 1;
        } else if (c == u'\'' && !(i > 0 && s[i - 1].isDigit() && i + 1 < n && s[i + 1].isLetterOrNumber())) {
            qsizetype j = i + 1;
            while (j < n && s[j] != u'\'' && s[j] != u'\n')
                j += s[j] == u'\\' ? 2 : 1;
            i = j + 1;
        } else if (c == u'#' && code.trimmed().isEmpty()) {
            const qsizetype end = s.indexOf(u'\n', i);  // a preprocessor line
            i = end < 0 ? n : end;
        } else if (c == u';' || c == u'{' || c == u'}') {
            // A namespace named after symbols holds more than symbol names.
            static const QRegularExpression namespaceWord(QStringLiteral("\\bnamespace\\b"));
            const bool opened =
                context.last() || (mentionsSymbols(code) && !namespaceWord.match(code).hasMatch());
            flush();
            if (c == u'{')
                context.append(opened);
            else if (c == u'}' && context.size() > 1)
                context.removeLast();
            code.clear();
            ++i;
        } else {
            code += c;
            ++i;
        }
    }
}

QMap<QString, QString> symbolNamesInSources() {
    QMap<QString, QString> names;  // name → a file that uses it
    QDirIterator it(QStringLiteral(QUILLMOOR_SOURCE_DIR), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(u"/ui/quillmoor_symbols.cpp"))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        collect(QString::fromUtf8(file.readAll()), path.mid(qsizetype(sizeof(QUILLMOOR_SOURCE_DIR))), names);
    }
    return names;
}

}  // namespace

TEST(SymbolNames, TheScanFindsNamesPassedThroughVariablesTablesAndFunctions) {
    QMap<QString, QString> names;
    collect(QStringLiteral(R"src(
        // "commented.out" is no use.
        notify(notice(low ? u"battery.0percent"_s : u"battery.25percent"_s, u"Battery low"_s));
        constexpr std::array<const char*, 2> kKindSymbol{"doc", "folder"};
        namespace quillmoor::WeatherSymbols {
        constexpr std::pair<const char*, const char*> kConditions[] = {{"clearsky", "Clear"}};
        QString sfSymbol(const QString& code) {
            if (code == u"clearsky") return QStringLiteral("sun.max");
            return QStringLiteral("cloud");
        }
        m_pin->setGlyph(pinned ? QStringLiteral("pin.fill") : QStringLiteral("pin"));
        const QString title = QStringLiteral("plain");
        const auto host = QStringLiteral("meet.google.com");
        const char c = '"'; int big = 1'000'000;
        const auto raw = R"x(not.a "symbol")x";
        }
    )src"),
            QStringLiteral("sample.cpp"), names);
    QStringList expected;
    for (const char* name : {"battery.0percent", "battery.25percent", "cloud", "doc", "folder", "pin", "pin.fill",
                             "sun.max"})
        expected << QString::fromLatin1(name);
    EXPECT_EQ(names.keys(), expected);
}

TEST(SymbolNames, EveryNameTheSourcesUseDrawsARealIcon) {
    const QMap<QString, QString> names = symbolNamesInSources();
    // The scan reaches names from the modules, the notices and the core tables.
    for (const char* sample : {"battery.0percent", "battery.25percent", "gearshape", "headphones", "cloud.rain",
                               "text.alignleft", "xmark"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(sample))) << sample;
    QStringList unknown;
    for (auto it = names.begin(); it != names.end(); ++it) {
        const QString& name = it.key();
        if (!QuillmoorSymbols::isKnown(name)) {
            unknown << QStringLiteral("  \"%1\" in src/%2").arg(name, it.value());
            continue;
        }
        if (const std::optional<QString> icon = QuillmoorSymbols::iconName(name)) {
            EXPECT_FALSE(QuillmoorSymbols::iconFile(*icon, 16).isEmpty())
                << name.toStdString() << " maps to " << icon->toStdString() << ", which the icon theme lacks";
        }
        const QImage image = QuillmoorSymbols::image(name, 16, Qt::white, 2);
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                inked += qAlpha(image.pixel(x, y)) > 0;
        EXPECT_GT(inked, 20) << name.toStdString() << " draws (nearly) nothing";
    }
    EXPECT_TRUE(unknown.isEmpty()) << "These texts look like symbol names but the symbol table lacks them. Add each "
                                      "to the table in src/app/ui/quillmoor_symbols.cpp, or, when it is no symbol "
                                      "name, to kNotSymbols in this test:\n"
                                   << unknown.join(u'\n').toStdString();
}

TEST(SymbolNames, TheTableNamesEachSymbolOnce) {
    QSet<QString> seen;
    for (const QString& name : QuillmoorSymbols::names())
    {
        EXPECT_FALSE(seen.contains(name)) << name.toStdString() << " is in the table twice";
        seen.insert(name);
    }
}
