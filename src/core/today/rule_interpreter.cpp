/*
 * Reads day-plan answers by matching them against fixed English word lists, and builds a draft
 * plan from a transcript. The answer-reading methods are static and keep no state; what they share
 * is one constant set of word lists. Matching mostly works on the output of normalized(), while
 * titles are cut from the raw answer so that their case and inner punctuation survive. draft()
 * sends the main answer and first step through task() and the extras through tasks(), has the
 * result sanitized, and then lets choose() find the starting item. edit() handles corrections and
 * finds the item meant through indexFrom().
 */
#include "core/today/rule_interpreter.h"

#include <algorithm>
#include <array>

#include "core/foundation/text.h"
#include "core/today/day_plan_text.h"

namespace quillmoor {
namespace {

using namespace day_plan_text;

QStringList listOf(std::initializer_list<const char*> entries) {
    QStringList list;
    list.reserve(qsizetype(entries.size()));
    for (const char* entry : entries)
        list.append(QString::fromUtf8(entry));
    return list;
}

QSet<QString> setOf(std::initializer_list<const char*> entries) {
    const QStringList list = listOf(entries);
    return QSet<QString>(list.begin(), list.end());
}

// Longest first; entries of equal length keep their order.
QStringList longestFirst(QStringList list) {
    std::ranges::stable_sort(list, std::greater<>(), [](const QString& s) { return graphemeCount(s); });
    return list;
}

// Entries are lower case with a plain "'", because they are compared with text already brought
// into that form; an entry written otherwise would not match. Leads, verbs, links and tails carry
// their own spaces so that they match at word boundaries.
struct WordLists {
    QSet<QString> cancelPhrases = setOf({"cancel", "stop", "never mind", "nevermind", "forget it", "forget about it",
                                         "quit", "exit", "not now", "not today", "maybe later", "later"});
    QSet<QString> donePhrases = setOf({"no", "nope", "nah", "no thanks", "no thank you", "that's it", "thats it",
                                       "that is it", "that's all", "thats all", "that is all", "that's everything",
                                       "nothing", "nothing else", "none", "i'm done", "im done", "done", "all done",
                                       "not really", "no that's it", "no thats it", "no that's all", "no nothing",
                                       "that's it thanks", "nothing more", "that'll do", "all good", "i'm good",
                                       "im good"});
    QSet<QString> yesPhrases = setOf({"yes", "yeah", "yep", "yup", "yes please", "sure", "ok", "okay", "sounds good",
                                      "perfect", "do it", "go ahead", "set it up", "correct", "that's right",
                                      "thats right", "right", "great", "fine", "absolutely", "let's go", "lets go",
                                      "go for it", "looks good", "looks right", "that works", "yes do it",
                                      "please do", "affirmative", "sure thing", "of course", "definitely",
                                      "yes that's right", "save it", "save"});
    QSet<QString> unsurePhrases = setOf({"i don't know", "i dont know", "dunno", "not sure", "i'm not sure",
                                         "im not sure", "no idea", "skip", "pass", "skip it", "skip that", "next"});
    // Some of these are also whole answers in yesPhrases or donePhrases. intent() tests the
    // phrases before it strips a filler, so "yes" alone is a yes, while "yes call the bank" loses
    // its "yes" and counts as content.
    QStringList intentFillers = listOf({"um", "umm", "uh", "er", "erm", "hmm", "so", "well", "oh", "okay", "ok",
                                        "yeah", "yes", "no", "and"});
    QStringList politeTail = listOf({"please", "thanks", "thank you", "then", "now"});
    QSet<QString> replaceWords = setOf({"replace", "fresh", "clear", "scrap", "wipe", "new", "restart"});
    QSet<QString> addWords = setOf({"add", "keep", "append", "extra", "more", "also", "both"});
    // Removed anywhere in a title, so this holds nothing but hesitation sounds; real words belong
    // in the leading or trailing lists, which act at the ends.
    QSet<QString> innerFillers = setOf({"um", "umm", "uh", "uhh", "erm", "er", "hmm"});
    // Sorted because task() takes the first match: "first step is" has to be tried before "first",
    // which would leave "step is" in the title.
    QStringList leadingFillers = longestFirst(listOf(
        {"the one thing that would make today a good day is", "the one thing would be", "the one thing is",
         "the main thing is", "the first step would be", "the first step is", "first step would be",
         "first step is", "the first thing is", "i think i need to", "i think i have to", "i think i should",
         "i probably need to", "i really need to", "i really have to", "i need to", "i have to", "i've got to",
         "ive got to", "i got to", "i gotta", "i must", "i should", "i want to", "i'd like to", "id like to",
         "i'm going to", "im going to", "i'm gonna", "im gonna", "i will", "i'll", "ill", "i'd", "i would",
         "it would be to", "it would be", "it'd be", "that would be", "would be to", "would be", "it's", "it is",
         "i think", "i guess", "probably", "maybe", "perhaps", "um", "umm", "uh", "uhh", "er", "erm", "hmm", "so",
         "well", "okay", "ok", "oh", "like", "yeah", "yes", "sure", "right", "and", "also", "then", "just",
         "really", "definitely", "need to", "have to", "got to", "gotta", "to", "start by", "start with", "first",
         "firstly", "i"}));
    QStringList trailingFillers = longestFirst(listOf({"today", "this morning", "this afternoon", "i think", "i guess",
                                                       "probably", "please", "first", "as well", "too", "i suppose",
                                                       "um", "uh"}));
    QStringList taskSeparators = listOf({", and then ", ", and ", " and then ", " and also ", ", ", "; ", " plus ",
                                         " and "});
    QSet<QString> stopWords = setOf({"the", "a", "an", "to", "and", "of", "for", "on", "in", "with", "my", "one",
                                     "that", "this", "start", "first", "do", "let's", "lets", "i'll", "ill", "want",
                                     "it", "about", "thing"});
    // The position in this array is the item index that ordinal() returns.
    std::array<QStringList, 3> ordinals = {
        listOf({"first", "1st", "one", "number one", "the first", "the first one", "first one", "1", "top",
                "the top one", "main", "the main one", "the main thing", "the big one", "the most important one",
                "the important one"}),
        listOf({"second", "2nd", "two", "number two", "the second", "the second one", "second one", "2", "middle",
                "the middle one"}),
        listOf({"third", "3rd", "three", "number three", "the third", "the third one", "third one", "3"}),
    };
    QStringList ordinalLeads = listOf({"let's start with ", "lets start with ", "start with ", "i'll start with ",
                                       "ill start with ", "i'll do ", "do ", "with "});
    QStringList ordinalTails = listOf({" first", " please", " one"});
    QStringList lastPhrases = listOf({"last", "the last", "the last one", "last one", "final", "the final one"});
    QStringList lastStems = listOf({"last", "the last"});
    QStringList renameVerbs = listOf({"change ", "make ", "rename ", "replace "});
    QStringList renameLinks = listOf({" to ", " with ", " into "});
    QStringList startVerbs = listOf({"start with ", "begin with ", "let's start with ", "lets start with ",
                                     "i'll start with ", "start on "});
    QStringList removeVerbs = listOf({"drop ", "remove ", "delete ", "forget ", "lose ", "take out ", "scrap "});
};

// Built once, on first use; safe from any thread.
const WordLists& lists() {
    static const WordLists instance;
    return instance;
}

qsizetype wordCount(const QString& text) {
    return text.split(u' ', Qt::SkipEmptyParts).size();
}

bool isOrdinalWord(const WordLists& l, const QString& t) {
    return std::ranges::any_of(l.ordinals, [&](const QStringList& list) { return list.contains(t); }) ||
           l.lastStems.contains(t);
}

// Position words win over title words here, the reverse of choose(). With the titles "Read second
// chapter" and "Call Anna", "second" gives index 1, where choose() would give 0.
std::optional<int> indexFrom(const QString& text, const QStringList& titles) {
    if (const auto index = RuleInterpreter::ordinal(text, titles.size()))
        return index;
    return RuleInterpreter::choose(text, titles);
}

}  // namespace

QString RuleInterpreter::normalized(const QString& text) {
    const QString lowered = plainApostrophes(text.toLower());
    QString spaced;
    spaced.reserve(lowered.size());
    // Walks whole code points, so that a letter outside the 16-bit range is judged as one
    // character and not as two surrogates.
    for (const char32_t c : lowered.toUcs4()) {
        if (isAlphanumeric(c) || c == U'\'')
            spaced.append(QString::fromUcs4(&c, 1));
        else
            spaced.append(u' ');
    }
    return spaced.split(u' ', Qt::SkipEmptyParts).join(u' ');
}

// Strips polite endings, then tests the whole remaining text against the phrase lists, dropping
// one leading filler after each failed round. "So, yeah" fails as "so yeah", loses "so" and is a
// yes. An answer with no words counts as done.
DayPlanIntent RuleInterpreter::intent(const QString& answer) {
    const WordLists& l = lists();
    QString t = normalized(answer);
    // Each ending is tried once, in list order, and needs a word before it, so "please" alone
    // stays as it is.
    for (const QString& tail : l.politeTail) {
        if (t.endsWith(u' ' + tail))
            t.chop(tail.size() + 1);
    }
    for (;;) {
        if (t.isEmpty())
            return DayPlanIntent::done;
        if (l.cancelPhrases.contains(t))
            return DayPlanIntent::cancel;
        if (l.donePhrases.contains(t))
            return DayPlanIntent::done;
        if (l.yesPhrases.contains(t))
            return DayPlanIntent::yes;
        if (l.unsurePhrases.contains(t))
            return DayPlanIntent::unsure;
        const auto filler = std::ranges::find_if(l.intentFillers, [&](const QString& f) { return t.startsWith(f + u' '); });
        if (filler == l.intentFillers.end())
            return DayPlanIntent::content;
        // Takes the filler and its space. The text gets shorter each round, so the loop ends.
        t.remove(0, filler->size() + 1);
    }
}

// Replacing wins when words of both kinds occur: "scrap those and add two" is a replace. No value
// means the answer named neither.
std::optional<DayPlanMode> RuleInterpreter::mode(const QString& answer) {
    const WordLists& l = lists();
    const QString n = normalized(answer);
    const QStringList words = n.split(u' ', Qt::SkipEmptyParts);
    if (std::ranges::any_of(words, [&](const QString& w) { return l.replaceWords.contains(w); }))
        return DayPlanMode::replace;
    if (n.contains(u"start over"))
        return DayPlanMode::replace;
    if (std::ranges::any_of(words, [&](const QString& w) { return l.addWords.contains(w); }))
        return DayPlanMode::add;
    return std::nullopt;
}

QString RuleInterpreter::task(const QString& answer) {
    const WordLists& l = lists();
    const auto punctuationOrSpace = [](char32_t c) { return isPunctuation(c) || isSpace(c); };
    QStringList parts = words(plainApostrophes(answer));
    parts.removeIf([&](const QString& w) { return l.innerFillers.contains(trimmed(w.toLower(), isPunctuation)); });
    for (;;) {
        if (parts.isEmpty())
            break;
        const QString lowered = trimmed(parts.join(u' ').toLower(), punctuationOrSpace);
        bool changed = false;
        const auto leading = std::ranges::find_if(l.leadingFillers, [&](const QString& f) {
            return lowered == f || lowered.startsWith(f + u' ') || lowered.startsWith(f + u',');
        });
        if (leading != l.leadingFillers.end()) {
            parts.remove(0, std::min(wordCount(*leading), parts.size()));
            changed = true;
        } else {
            // Trailing fillers wait until no leading one matches, and they need a word before
            // them, so the answer "today" remains a title.
            const auto trailing = std::ranges::find_if(l.trailingFillers,
                                                       [&](const QString& f) { return lowered.endsWith(u' ' + f); });
            if (trailing != l.trailingFillers.end()) {
                const qsizetype n = std::min(wordCount(*trailing), parts.size());
                parts.remove(parts.size() - n, n);
                changed = true;
            }
        }
        // Removing a filler can leave a lone dash or other mark in front, as in "well - call
        // Anna". It is dropped because it would upset the word count of the next leading filler.
        if (!parts.isEmpty() && trimmed(parts.first(), isPunctuation).isEmpty()) {
            parts.removeFirst();
            continue;
        }
        if (!changed)
            break;
    }
    // Trims a chosen set of marks and not all punctuation, so a closing bracket or quotation mark
    // at the end of a title stays.
    const QString joined = trimmed(parts.join(u' '), [](char32_t c) {
        return isSpace(c) || c == U'.' || c == U',' || c == U';' || c == U':' || c == U'!' || c == U'?' ||
               c == U'-' || c == U'\u2013' || c == U'\u2014';
    });
    return upperFirst(shortened(joined));
}

// Splits by one separator per pass, each pass working on the pieces of the one before. "buy salt
// and pepper, call Anna and walk the dog" is cut at the comma, then at " and "; "pepper" is a
// single word and goes back to "buy salt", which leaves three titles.
QStringList RuleInterpreter::tasks(const QString& answer) {
    const WordLists& l = lists();
    QStringList parts{answer};
    for (const QString& separator : l.taskSeparators) {
        QStringList next;
        for (const QString& part : parts) {
            const QStringList pieces = part.split(separator);
            // The first piece is taken whatever its length, so that next.last() exists when a
            // short piece has to be joined on.
            next.append(pieces.first());
            for (qsizetype i = 1; i < pieces.size(); ++i) {
                // A piece too short to be a task of its own belongs to the one before
                // ("salt and pepper").
                if (wordCount(task(pieces[i])) < 2)
                    next.last() += separator + pieces[i];
                else
                    next.append(pieces[i]);
            }
        }
        parts = next;
    }
    QStringList titles;
    for (const QString& part : parts) {
        const QString title = task(part);
        // Drops pieces that are replies and not tasks, such as "nothing else" or "that's all".
        if (!title.isEmpty() && intent(title) == DayPlanIntent::content)
            titles.append(title);
    }
    return titles;
}

// The words that can tell one title from another: "call the dentist" gives "call" and "dentist".
// Words under three characters are left out along with the stop words.
QSet<QString> RuleInterpreter::contentWords(const QString& text) {
    const WordLists& l = lists();
    QSet<QString> result;
    for (const QString& word : normalized(text).split(u' ', Qt::SkipEmptyParts)) {
        if (graphemeCount(word) >= 3 && !l.stopWords.contains(word))
            result.insert(word);
    }
    return result;
}

std::optional<int> RuleInterpreter::ordinal(const QString& text, qsizetype count) {
    const WordLists& l = lists();
    QString t = normalized(text);
    for (const QString& lead : l.ordinalLeads) {
        if (t.startsWith(lead))
            t.remove(0, lead.size());
    }
    for (const QString& tail : l.ordinalTails) {
        // A tail is cut off only if an ordinal remains. "The second one" becomes "the second", but
        // "the big one" stays whole, since "the big" is in no list while the full phrase is.
        if (t.endsWith(tail) && t.size() > tail.size()) {
            const QString rest = t.first(t.size() - tail.size());
            if (isOrdinalWord(l, rest))
                t = rest;
        }
    }
    if (l.lastPhrases.contains(t))
        return int(count) - 1;
    for (int index = 0; index < int(l.ordinals.size()); ++index) {
        // A position beyond the list gives no value: "third" with two items matches but is
        // refused.
        if (l.ordinals[index].contains(t))
            return index < count ? std::optional(index) : std::nullopt;
    }
    return std::nullopt;
}

// Picks the title that shares the most content words with the text, provided no other title ties
// with it. For "Call Anna" and "Call the bank", "call the bank" scores 1 and 2 and gives index 1,
// while "call" ties at 1 and falls through to ordinal().
std::optional<int> RuleInterpreter::choose(const QString& text, const QStringList& titles) {
    if (titles.isEmpty())
        return std::nullopt;
    const QSet<QString> words = contentWords(text);
    if (!words.isEmpty()) {
        int best = 0;
        int bestIndex = -1;
        int bestCount = 0;
        for (int i = 0; i < titles.size(); ++i) {
            // intersect() changes the set it is called on, so it works on a copy and `words` stays
            // whole for the next title.
            const int score = int(QSet<QString>(words).intersect(contentWords(titles[i])).size());
            if (score > best) {
                best = score;
                bestIndex = i;
                bestCount = 1;
            } else if (score == best && score > 0) {
                ++bestCount;
            }
        }
        if (best >= 1 && bestCount == 1)
            return bestIndex;
    }
    return ordinal(text, titles.size());
}

// Tries starting over, renaming, choosing the start and removing, in that order. A verb alone is
// not enough: an item must be found too, so "forget it" is no removal and gives no value.
std::optional<DayPlanEdit> RuleInterpreter::edit(const QString& answer, const QStringList& titles) {
    const WordLists& l = lists();
    const QString n = normalized(answer);
    if (n.contains(u"start over") || n.contains(u"start again") || n == u"restart")
        return DayPlanEdit::startOver();
    // Renaming reads the raw answer because the new title must keep its capitals and punctuation;
    // the later verbs need just an index and use the normalized text.
    const QString raw = trimmed(plainApostrophes(answer), [](char32_t c) { return isBlank(c) || isPunctuation(c); });
    for (const QString& verb : l.renameVerbs) {
        if (raw.left(verb.size()).toLower() != verb)
            continue;
        const QString rest = raw.mid(verb.size());
        qsizetype at = -1;
        qsizetype linkSize = 0;
        // The links are tried in list order, wherever they stand: "make lunch with Tom to lunch
        // with Ann" is cut at " to ", not at the earlier " with ".
        for (const QString& link : l.renameLinks) {
            at = rest.indexOf(link, 0, Qt::CaseInsensitive);
            if (at >= 0) {
                linkSize = link.size();
                break;
            }
        }
        if (at < 0)
            continue;
        const QString title = task(rest.mid(at + linkSize));
        if (title.isEmpty())
            continue;
        if (const auto index = indexFrom(rest.left(at), titles))
            return DayPlanEdit::rename(*index, title);
    }
    for (const QString& verb : l.startVerbs) {
        if (!n.startsWith(verb))
            continue;
        if (const auto index = indexFrom(n.mid(verb.size()), titles))
            return DayPlanEdit::startWith(*index);
    }
    for (const QString& verb : l.removeVerbs) {
        if (!n.startsWith(verb))
            continue;
        if (const auto index = indexFrom(n.mid(verb.size()), titles))
            return DayPlanEdit::remove(*index);
    }
    return std::nullopt;
}

DayPlanDraft RuleInterpreter::draft(const DayPlanTranscript& transcript) const {
    DayPlanDraft draft;
    const QString main = task(transcript.mainThing);
    if (!main.isEmpty()) {
        std::optional<QString> step;
        if (transcript.firstStep) {
            const QString first = task(*transcript.firstStep);
            if (!first.isEmpty())
                step = first;
        }
        // The first step hangs on the main task; when the main answer yields no title, the step is
        // dropped with it.
        draft.items.append({main, step});
    }
    for (const QString& extra : transcript.extras) {
        for (const QString& title : tasks(extra))
            draft.items.append({title, std::nullopt});
    }
    // Sanitizing comes before the start is chosen, because `now` is an index into the items of
    // `result`, and those may differ from the ones collected above.
    DayPlanDraft result = draft.sanitized(transcript.capacity);
    if (transcript.startWith) {
        QStringList titles;
        for (const DayPlanDraft::Item& item : result.items)
            titles.append(item.title);
        if (const auto index = choose(*transcript.startWith, titles))
            result.now = *index;
    }
    return result;
}

void RuleInterpreter::interpret(const DayPlanTranscript& transcript, Done done) {
    // `done` runs inside this call, before it returns, so the caller must be ready for the result
    // beforehand and cancel() has nothing to stop.
    done(draft(transcript));
}

}  // namespace quillmoor
