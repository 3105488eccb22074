#pragma once

// The parts of FlagFinder that its source files share: what one parse has examined,
// and the facts about every tail of a call's arguments. Internal to the rule engine.

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/approvals/approval_flag_rules.h"
#include "core/approvals/approval_flag_words.h"

namespace quillmoor {

// Words and segments are known by their address in the parse, which outlives the scope.
struct FlagFinder::Scope {
    // What the calls of a pipeline learnt about the segments before them. Every call reads
    // all earlier segments, so each is read once and the result carried on.
    struct PipelinePrefix {
        qsizetype downloadsScanned = 0;   // segments looked at for a download
        qsizetype firstDownload = -1;     // the first segment whose program downloads
        qsizetype sqlScanned = 0;         // segments read into the SQL stream
        approval_flag_words::SqlStream sql;
    };

    std::unordered_set<const ShellWord*> programs;        // real programs of `find -exec` commands examined
    std::unordered_set<const ShellWord*> paths;           // words whose paths were checked
    std::unordered_set<const ShellWord*> commandStrings;  // words checked as command strings
    std::unordered_map<const ShellWord*, approval_flag_words::SqlTokens> sql;
    std::unordered_map<const ShellSegment*, PipelinePrefix> pipelines;  // by the pipeline's first segment

    const approval_flag_words::SqlTokens& sqlTokensOf(const ShellWord& word);
};

// The arguments of one call, or the arguments of `find` whose commands its -exec,
// -execdir, -ok and -okdir options run. Every rule asks about a tail of them (the
// arguments after a program), and the commands of `find` overlap (each runs to the
// same next ";" or "+"), so every answer is read from one backward pass: the work stays
// linear in the number of words however many commands share them. With `bounded`, a
// ";" or "+" ends every tail before it.
struct FlagFinder::Tails {
    static constexpr size_t none = size_t(-1);

    struct Walk {
        size_t admin = none;  // the first sudo, doas or su of the wrapper chain
        size_t program = 0;   // the real program, or the end of the tail
    };

    Words words;
    const ShellText& text;
    std::vector<size_t> ends;        // end of the tail from each position
    std::vector<quint64> facts;      // facts of the words of the tail from each position
    std::vector<size_t> commandFlag; // first option cluster holding "c" in the tail, or its end
    std::vector<size_t> firstOperand;  // first word of the tail a shell reads as no option
    std::vector<char> fetches;       // a substitution in the tail starts with a download
    std::vector<char> processFetches;  // a process substitution in the tail does
    std::vector<approval_flag_words::SqlTokens> sql;
    std::vector<char> sqlDestroys;   // the SQL of the tail destroys data by itself
    std::vector<size_t> sqlFirst;    // the first word of the tail with SQL tokens
    std::vector<Walk> walks;         // wrapper chains already followed, by candidate
    std::vector<char> walked;
    std::unordered_map<size_t, size_t> examined;  // by tail end: first word passed to `eval` rules

    Tails(Words words, bool bounded, const ShellText& text);

    size_t end(size_t from) const { return ends[std::min(from, words.size())]; }
    quint64 of(size_t from) const { return facts[std::min(from, words.size())]; }

    // The command string of a shell: the first operand after the first option cluster
    // holding "c" (-c, -lc) of the tail, as in `bash -c -e -- 'cmd'`.
    const ShellWord* commandString(size_t from) const;

    // Whether a substitution of the tail (only a process substitution, with
    // `processOnly`) starts with a download.
    bool downloads(size_t from, bool processOnly);

    // Whether the SQL of the tail, read after a stream that ended with "drop" or not,
    // destroys data.
    bool destroys(size_t from, bool afterDrop, Scope& scope);

    // Calls `examine` for each word of the tail not yet passed to it for this tail end.
    template <typename Examine>
    void forEachNew(size_t from, Examine examine) {
        const size_t tailEnd = end(from);
        auto [done, added] = examined.try_emplace(tailEnd, tailEnd);
        for (size_t i = from; i < std::min(done->second, tailEnd); ++i)
            examine(words[i]);
        done->second = std::min(done->second, from);
    }

    // The wrapper chain of the command that starts at a position, as program() follows
    // it; a candidate met before gives its answer at once.
    Walk program(size_t start);
};

}  // namespace quillmoor
