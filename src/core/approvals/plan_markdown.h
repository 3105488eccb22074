#pragma once

// A plan an agent wrote in Markdown, cut into a flat list of blocks with a small, fixed
// grammar. Blocks keep their text as written: inline markup is not interpreted.

#include <variant>

#include <QtCore/QList>
#include <QtCore/QString>

namespace quillmoor {

struct PlanBlock {
    class Kind {
    public:
        struct Heading {
            int level = 1;  // 1 to 6
            bool operator==(const Heading&) const = default;
        };
        struct Item {
            QString marker;  // "•" or the digits and "."
            int depth = 0;   // 0 to 3
            bool operator==(const Item&) const = default;
        };
        struct Code {
            bool operator==(const Code&) const = default;
        };
        struct Quote {
            bool operator==(const Quote&) const = default;
        };
        struct Paragraph {
            bool operator==(const Paragraph&) const = default;
        };
        struct Rule {
            bool operator==(const Rule&) const = default;
        };
        using Value = std::variant<Heading, Item, Code, Quote, Paragraph, Rule>;

        static Kind heading(int level) { return Kind{Heading{level}}; }
        static Kind item(QString marker, int depth) { return Kind{Item{std::move(marker), depth}}; }
        static Kind code() { return Kind{Code{}}; }
        static Kind quote() { return Kind{Quote{}}; }
        static Kind paragraph() { return Kind{Paragraph{}}; }
        static Kind rule() { return Kind{Rule{}}; }

        const Value& value() const { return m_value; }

        bool operator==(const Kind&) const = default;

    private:
        explicit Kind(Value value) : m_value(std::move(value)) {}

        Value m_value;
    };

    qsizetype id = 0;  // index in the list
    Kind kind = Kind::paragraph();
    QString text;

    bool operator==(const PlanBlock&) const = default;
};

namespace PlanMarkdown {

// Blocks a collapsed plan shows.
inline constexpr qsizetype previewBlocks = 14;

// The blocks of the text in document order, with ids 0, 1, 2 and so on.
QList<PlanBlock> blocks(const QString& text);

}  // namespace PlanMarkdown

}  // namespace quillmoor
