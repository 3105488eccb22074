/*
 * Checks what is read from an SSH client configuration: the aliases it names and the host each
 * leads to. An alias is left out when its host cannot be known from the text alone, as when an
 * Include or Match might set it first. Tables pin single rules for parsing, safe names and
 * wildcard matching. Cost tests then hold the matcher and the parser to linear work, and random
 * files compare the parser with a plain line-by-line reading.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <random>

#include "core/machines/ssh_config_aliases.h"
#include "support/hang_guard.h"
#include "support/thread_cpu_cost.h"

namespace quillmoor {

// Beside the alias's own namespace, where GoogleTest's printer looks it up.
static void PrintTo(const MachineSSHAlias& alias, std::ostream* out) {
    *out << alias.name.toStdString() << " -> " << alias.hostName.toStdString();
}

namespace {

using namespace Qt::StringLiterals;

TEST(SSHConfigAliases, WhatTheFileGivesUp) {
    struct Case {
        const char* name;
        QByteArray config;
        QList<MachineSSHAlias> expected;
    };
    // The first HostName that applies wins, and the rows follow from that. In "Include after the
    // HostName" the included file comes too late to change box, while in the Match row box keeps b
    // but "late" has no host yet when Match might set one, so it is dropped. An Include on the
    // first line comes before any Host line and so touches every alias.
    const QList<Case> cases{
        {"nothing", "", {}},
        {"two aliases on one line", "Host web web-prod\n  HostName 10.0.0.5\n",
         {{u"web"_s, u"10.0.0.5"_s}, {u"web-prod"_s, u"10.0.0.5"_s}}},
        {"no HostName: the alias itself", "Host box\n  User me\n", {{u"box"_s, u"box"_s}}},
        {"the first applying HostName wins", "Host box\n HostName a\nHost box\n HostName b\n", {{u"box"_s, u"a"_s}}},
        {"a wildcard block before applies", "Host *\n  HostName gateway\nHost box\n  HostName x\n",
         {{u"box"_s, u"gateway"_s}}},
        {"negated patterns are no aliases", "Host !old box\n  HostName x\n", {{u"box"_s, u"x"_s}}},
        {"keyword case and quotes", "Host box\n  HOSTNAME \"10.0.0.7\"\n", {{u"box"_s, u"10.0.0.7"_s}}},
        {"a token ssh would expand", "Host box\n  HostName %h.example.com\nHost env\n  HostName $HOST\nHost ok\n",
         {{u"ok"_s, u"ok"_s}}},
        {"Include on the first line", "Include ~/.ssh/more\nHost box\n  HostName x\nHost late\n", {}},
        {"Include after the HostName", "Host box\n  HostName x\nInclude more\n", {{u"box"_s, u"x"_s}}},
        {"a Match block with HostName", "Host box\n  HostName b\nMatch host y\n  HostName y\nHost late\n",
         {{u"box"_s, u"b"_s}}},
        {"Include inside Match", "Match all\n  Include more\nHost box\n", {}},
        {"another block's HostName", "Host other\n  HostName z\nHost box\n", {{u"other"_s, u"z"_s}, {u"box"_s, u"box"_s}}},
        {"a comment on the Host line", "Host web # the web server\n", {{u"web"_s, u"web"_s}}},
        {"a Host line without value", "Host\nHost =\n", {}},
        {"equals signs and tabs", "Host=box\n\tHostName = 10.0.0.9\n", {{u"box"_s, u"10.0.0.9"_s}}},
        {"unsafe values are skipped", "Host me@host h:22 -oProxy a/b ok\n", {{u"ok"_s, u"ok"_s}}},
        {"any script's letters", "Host büro\n", {{u"büro"_s, u"büro"_s}}},
        {"each alias once, case-sensitive", "Host box Box box\n", {{u"box"_s, u"box"_s}, {u"Box"_s, u"Box"_s}}},
        {"other line breaks", "Host a\rHostName x\r\nHost b\vHostName y\n",
         {{u"a"_s, u"x"_s}, {u"b"_s, u"y"_s}}},
        {"not UTF-8", "Host b\xfcro\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SSHConfigAliases::parse(c.config), c.expected);
    }
}

TEST(SSHConfigAliases, SafeAlias) {
    // The limit is 128 characters: 128 pass here and 129 fail below.
    for (const QString& good : {u"build-box"_s, u"mini.local"_s, u"node_7"_s, u"büro"_s, QString(128, u'a')})
        EXPECT_TRUE(SSHConfigAliases::safeAlias(good)) << good.toStdString();
    // A leading hyphen would let ssh take the name for an option, and "@" or ":" would bring in a
    // user or a port.
    for (const QString& bad : {u"user@host"_s, u"host:22"_s, u"-oProxyCommand=x"_s, QString(), QString(129, u'a'),
                               u"a b"_s, u"a/b"_s, u"*"_s})
        EXPECT_FALSE(SSHConfigAliases::safeAlias(bad)) << bad.toStdString();
}

TEST(SSHConfigAliases, MatchesHost) {
    struct Case {
        QString host;
        QStringList patterns;
        bool expected;
    };
    // A negated match vetoes whatever else matches, as with "*" and "!box". Negation alone never
    // selects a host: "!old" does not match box until a positive pattern joins it. Letter case is
    // ignored here, although aliases that differ in case stay separate.
    const QList<Case> cases{
        {u"box"_s, {u"*"_s}, true},
        {u"Box"_s, {u"bo?"_s}, true},
        {u"box"_s, {u"b*x"_s}, true},
        {u"box"_s, {u"b*y"_s}, false},
        {u"box"_s, {u"*"_s, u"!box"_s}, false},
        {u"box"_s, {u"!old"_s}, false},
        {u"box"_s, {u"!old"_s, u"box"_s}, true},
        {u"box"_s, {}, false},
        {u"a.b"_s, {u"a?b"_s}, true},
        {u"axb"_s, {u"a.b"_s}, false},  // a dot is a dot
        {u"ab"_s, {u"a**b"_s}, true},
        {u"BÜRO"_s, {u"bür*"_s}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SSHConfigAliases::matchesHost(c.host, c.patterns), c.expected)
            << c.host.toStdString() << " " << c.patterns.join(u' ').toStdString();
}

TEST(SSHConfigAliases, APathologicalPatternStaysCheap) {
    // A backtracking matcher takes exponential time on this: every "a*" more multiplies
    // its work. Ours walks host × pattern once, so twice the pattern costs about twice as
    // much (four times would be a walk over pattern × pattern); both costs are this
    // thread's CPU time in the same run.
    const QString host(120, u'a');
    // The host holds only the letter a, so the closing "b" can never match and the matcher has to
    // exhaust the pattern before it answers.
    const auto cost = [&](int stars) {
        const QString pattern = u"a*"_s.repeated(stars) + u"b"_s;
        return testing::leastThreadCpuCost([&] {
            for (int i = 0; i < 20; ++i)
                EXPECT_FALSE(SSHConfigAliases::matchesHost(host, {pattern}));
        });
    };
    // Set up before the first measurement, since an exponential matcher would never reach the
    // ratio check below.
    testing::HangGuard guard("matching the pathological patterns", std::chrono::minutes(2));
    const std::chrono::nanoseconds thirty = cost(30);
    const std::chrono::nanoseconds sixty = cost(60);
    std::printf("[ cost     ] 60 stars: %.2f times 30 stars\n", testing::costRatio(sixty, thirty));
    // The limit of 3 lies between the 2 of linear work and the 4 of quadratic work, which leaves
    // room for noise on either side.
    EXPECT_LT(testing::costRatio(sixty, thirty), 3.0)
        << "30 stars: " << thirty.count() << " ns, 60 stars: " << sixty.count() << " ns";
}

// Files shaped like real large configurations, and one shaped to make wildcard matching
// expensive: the parse's steps stay within a small multiple of the file's size (plus the
// wildcard budget, which only the last may use).
TEST(SSHConfigAliases, ParsesInStepsLinearInTheFilesSize) {
    struct Case {
        const char* name;
        QByteArray config;
        qsizetype aliases;
        bool wildcards;
    };
    // Splitting the index over the last two parts gives each block its own address, so an alias
    // paired with the wrong block would show.
    QByteArray blocks;
    for (int i = 0; i < 1191; ++i)
        blocks += "Host h" + QByteArray::number(i) + "\n  HostName 10.0." + QByteArray::number(i / 256) + "." +
                  QByteArray::number(i % 256) + "\n  User me\n";
    QByteArray lines;
    for (int i = 0; i < 6010; ++i)
        lines += "Host h" + QByteArray::number(i) + "\n";
    // All names share one HostName, so handling the line again for every name would cost the
    // square of its length.
    QByteArray oneLine = "Host";
    for (int i = 0; i < 10873; ++i)
        oneLine += " h" + QByteArray::number(i);
    oneLine += "\n  HostName gateway\n";
    // No name starting with n matches "zz*q", so each one would have to be tried against every
    // wildcard block. The case expects no aliases at all, not the part reached before the budget
    // ran out.
    QByteArray wild;
    for (int i = 0; i < 3000; ++i)
        wild += "Host n" + QByteArray::number(i) + "\n";
    // A block is 23 bytes long, so with 24 bytes of room demanded the text stays below the read
    // limit.
    while (wild.size() + 24 < SSHConfigAliases::kReadLimit)
        wild += "Host zz*q\n  HostName x\n";
    const QList<Case> cases{
        {"1,191 host blocks", blocks, 1191, false},
        {"6,010 one-line hosts", lines, 6010, false},
        {"one Host line of 10,873 names", oneLine, 10873, false},
        {"3,000 names against 2,000 wildcard blocks", wild, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LE(c.config.size(), SSHConfigAliases::kReadLimit);
        SSHConfigAliases::Effort effort;
        const QList<MachineSSHAlias> aliases = SSHConfigAliases::parse(c.config, &effort);
        EXPECT_EQ(aliases.size(), c.aliases);
        // Steps are counted, not timed, so the bound holds on any machine. Only the wildcard case
        // may add the budget; the others must manage with 16 steps per byte.
        EXPECT_LE(effort.steps, 16 * c.config.size() + (c.wildcards ? SSHConfigAliases::kWildcardBudget : 0));
    }
    // Each alias keeps its own block's host.
    const QList<MachineSSHAlias> parsed = SSHConfigAliases::parse(blocks);
    ASSERT_EQ(parsed.size(), 1191);
    // 300 is 256 + 44, hence 10.0.1.44.
    EXPECT_EQ(parsed[300], (MachineSSHAlias{u"h300"_s, u"10.0.1.44"_s}));
    EXPECT_EQ(SSHConfigAliases::parse(oneLine).last(), (MachineSSHAlias{u"h10872"_s, u"gateway"_s}));
}

// The reading the parse must agree with: every alias walks every line in order.
QList<MachineSSHAlias> directReading(const QString& text) {
    // Comments are cut, "=" counts as a blank, and a keyword without a value is dropped. Quotes
    // and line breaks other than "\n" are not handled, so the random files below must not contain
    // them.
    QList<QStringList> lines;
    for (QString line : text.split(u'\n')) {
        line = line.left(line.indexOf(u'#') < 0 ? line.size() : line.indexOf(u'#'));
        line.replace(u'=', u' ');
        const QStringList tokens = line.split(u' ', Qt::SkipEmptyParts);
        if (tokens.size() >= 2)
            lines.append(tokens);
    }
    // Names are kept once each in order of first appearance, because the comparison with the
    // parser includes the order. Wildcards such as "*" fail safeAlias and so never become aliases.
    QStringList names;
    for (const QStringList& line : lines) {
        if (line.first().compare(u"host", Qt::CaseInsensitive) != 0)
            continue;
        for (const QString& token : line.mid(1)) {
            if (SSHConfigAliases::safeAlias(token) && !names.contains(token))
                names.append(token);
        }
    }
    QList<MachineSSHAlias> aliases;
    for (const QString& name : names) {
        // Lines before the first Host line apply to every host, so the walk starts out applying.
        bool applies = true;
        bool inMatch = false;
        std::optional<QString> hostName;
        bool giveUp = false;
        for (const QStringList& line : lines) {
            const QString keyword = line.first().toLower();
            if (keyword == u"host") {
                applies = SSHConfigAliases::matchesHost(name, line.mid(1));
                inMatch = false;
            } else if (keyword == u"match") {
                // The condition of a Match is not evaluated. The block counts as neither applying
                // nor harmless, which is why inMatch is tracked separately.
                applies = false;
                inMatch = true;
            } else if (keyword == u"include") {
                // An included file might set the host, but only if none is set yet. "Host a",
                // "Include more" loses the alias; with "HostName h1" between them it stays a ->
                // h1.
                giveUp = giveUp || ((applies || inMatch) && !hostName);
            } else if (keyword == u"hostname" && !hostName) {
                // Whether this host applies cannot be known, so the alias is given up instead of
                // guessing. An alias that already has its host never gets here.
                if (inMatch)
                    giveUp = true;
                else if (applies)
                    hostName = line.at(1);
            }
        }
        if (!giveUp)
            aliases.append({name, hostName.value_or(name)});
    }
    return aliases;
}

TEST(SSHConfigAliases, AgreesWithTheDirectReadingOnMixedFiles) {
    // A small pool with near twins such as box, Box and BOX makes names, wildcards and negations
    // meet often within a few lines.
    const QStringList patterns{u"a"_s,  u"box"_s, u"Box"_s,  u"BOX"_s,   u"web-1"_s, u"*"_s,  u"b*"_s,
                               u"?ox"_s, u"!a"_s, u"!box"_s, u"!b*"_s, u"web-?"_s, u"**"_s, u"!*"_s};
    const QStringList others{u"HostName h1"_s, u"HostName h2"_s, u"Include more"_s, u"User me"_s,
                             u"Match all"_s,   u"# note"_s};
    // The fixed seed gives the same files on every run. Taking remainders keeps that true across
    // standard libraries, whose distributions may differ.
    std::mt19937 random(20260);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        // Zero to eight lines, so empty files are tried as well.
        const int count = int(random() % 9);
        for (int line = 0; line < count; ++line) {
            if (random() % 2 == 0) {
                text += u"Host"_s;
                const int names = 1 + int(random() % 3);
                for (int i = 0; i < names; ++i)
                    text += u' ' + patterns.at(qsizetype(random() % patterns.size()));
            } else {
                text += others.at(qsizetype(random() % others.size()));
            }
            text += u'\n';
        }
        // Stops at the first disagreement and prints the file that caused it, ready to become a
        // row in the table above.
        ASSERT_EQ(SSHConfigAliases::parse(text.toUtf8()), directReading(text)) << text.toStdString();
    }
}

}  // namespace
}  // namespace quillmoor
