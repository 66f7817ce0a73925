/*
 * Checks the fast and cached scans of a sidedef's three texture names against a plain rule-by-rule
 * scan, over thousands of generated records. Rule text is parsed into a RunState, a RuleSet is
 * built from that, and fieldsFor derives names that hit, nearly hit or miss its rules. A generator
 * with a fixed seed then joins three such fields into a record. The first test compares results
 * directly, the second checks which originals a conversion must keep for a later restore, and the
 * third replays conversions over records in different states.
 */
#include "model/scan_cache.h"

#include "data/conversion_data.h"
#include "data/texture_order.h"
#include "support/reference_scan.h"
#include "support/wad_builder.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lvlshift::testing
{
namespace
{

// Feeds the text to takeRuleLine line by line and sorts once all lines are in. Text without any
// line leaves a state with no rules, which one case relies on.
std::unique_ptr<RunState> stateWithRules(const std::string& data)
{
    auto state = std::make_unique<RunState>();
    state->textureLast = -1;
    std::size_t at = 0;
    while (at < data.size())
    {
        // CR and LF each end a line, so a CR LF pair yields one extra empty line that takeRuleLine
        // also gets.
        auto end = data.find_first_of("\r\n", at);
        // A last line without a line end runs to the end of the text. Left at npos, the end plus
        // one would wrap to 0 and the loop would start over for ever.
        end = end == std::string::npos ? data.size() : end;
        takeRuleLine(*state, std::string_view(data).substr(at, end - at));
        at = end + 1;
    }
    sortTextureRules(*state);
    return state;
}

std::string defaultData()
{
    // Opened in binary so that the line ends arrive as they stand in the file. LVLSHIFT_SOURCE_DIR
    // must be a string literal, since it is joined to the path at compile time.
    std::ifstream in(LVLSHIFT_SOURCE_DIR "/data/LvlShift.DAT", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The rule-by-rule scan, the reference the fast one must agree with.
ScanOutcome referenceScan(const RuleSet& rules, const std::string& names, std::uint8_t marks,
                          ScanMode mode, bool keepLabels)
{
    // The span has a fixed length and checks nothing itself, so names must hold at least
    // sideDefNamesSize bytes, here three fields of eight.
    const std::span<const std::uint8_t, sideDefNamesSize> bytes(
        reinterpret_cast<const std::uint8_t*>(names.data()), sideDefNamesSize);
    RecordScan scan(bytes, marks);
    ScanOutcome outcome;
    // Works on scan.fields in place and writes only the count and the label flag to the outcome.
    // The loop below gathers the rest into the form the fast scans give.
    scanRuleByRule(rules, scan, mode, keepLabels, outcome.changes, outcome.labelKept);
    for (std::size_t f = 0; f < sideDefFieldCount; ++f)
    {
        std::memcpy(outcome.names.data() + nameSize * f, scan.fields[f].value.data(), nameSize);
        outcome.types[f] = scan.fields[f].type;
        // Bit f stands for field f, so replacing the first and third fields gives 1 + 4 = 5.
        outcome.replaced =
            static_cast<std::uint8_t>(outcome.replaced | (scan.fields[f].replaced ? 1u << f : 0));
    }
    return outcome;
}

// Names built from the rules' own: whole, cut short, lower case, after a blank, with a byte
// after the NUL, and names the rules do not hold, among "-", blanks and empty fields.
std::vector<std::string> fieldsFor(const RuleSet& rules)
{
    // Names at the edges of the rule list: empty, blank, a dash, a digit, bytes above 0x7F, and
    // the bracket that follows Z in ASCII.
    std::vector<std::string> fields = {std::string(8, '\0'), std::string(8, ' '), name8("-"),
                                       name8(" -"),          name8("ZZZZZZZZ"),   name8("0"),
                                       name8("\x80\xFF"),    name8("[")};
    for (const auto& rule : rules.rules())
    {
        const std::string name(rule.fromName.c_str());
        if (name.empty())
        {
            continue;
        }
        fields.push_back(name8(name));
        fields.push_back(name8(name.substr(0, 1)));
        // Half the name, rounded up: STARTAN1 gives STAR and a name of one letter stays whole.
        fields.push_back(name8(name.substr(0, (name.size() + 1) / 2)));
        std::string lower = name;
        for (auto& c : lower)
        {
            // The cast to unsigned char is needed because tolower is undefined for negative
            // values, which a plain char may hold.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        fields.push_back(name8(lower));
        // Built piece by piece: g++ 12 at -O3 takes " " + std::string for an overlapping copy.
        std::string blankFirst = " ";
        blankFirst += name;
        fields.push_back(name8(blankFirst));
        // At most six letters are kept so that a NUL always stands before the Q in the last byte.
        // STARTAN1 becomes STARTA, a NUL and Q, which shows whether bytes after the NUL are
        // ignored.
        std::string tail = name8(name.substr(0, 6));
        tail[7] = 'Q';
        fields.push_back(tail);
        // One character longer than the rule's name, as BROWN9 is for BROWN, to show whether both
        // scans treat the overhang alike.
        fields.push_back(name8(name + "9"));
    }
    return fields;
}

struct RuleCase
{
    const char* name;
    std::string data;
};

TEST(SortedScan, AgreesWithTheRuleByRuleScan)
{
    // In the second case START begins STARTAN1, SKIN begins SKINTEK1 and STARTAN1 has two rules,
    // so a search that lands on the wrong neighbour in the sorted list gives a different name.
    const RuleCase cases[] = {
        {"default rules", defaultData()},
        {"rules that begin one another",
         "#T STARTAN1 STARTAN3\n#T START    STARTER\n#T STARTAN1 STARTAN2\n#L SKINTEK1 COMPSPAN\n"
         "#L SKIN     SKINNY\n#T BROWN1   BROWN96\n#T BROWN    BROWNIE\n#T COMP     COMPUTE1\n"
         "#T A        AASHY\n#T 1DIGIT   DIGIT1\n#T -        NOTHING\n#T ZZTOP    ZZBOTTOM\n"},
        {"no rules", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto state = stateWithRules(c.data);
        for (const bool reversed : {false, true})
        {
            const RuleSet forward(textureRulesOf(*state));
            const RuleSet rules = reversed ? forward.turnedRound() : forward;
            // One memo serves all records and both modes of this rule set, so an answer remembered
            // from one record must also hold for later ones.
            FieldMemo memo(rules);
            ScanCache restoreCache(rules, ScanMode::restore);
            // A cache keeps labels or not for all its outcomes: one for each.
            ScanCache replaceCache(rules, ScanMode::replace);
            ScanCache labelCache(rules, ScanMode::replace, nullptr, true);
            const auto fields = fieldsFor(rules);
            // The seed must not be zero, because these shifts and XORs would then give zero for
            // ever. Being fixed, it repeats the same sequence on each run.
            std::uint64_t seed = 88172645463325252ull;
            for (int n = 0; n < 20000; ++n)
            {
                const auto pick = [&]
                {
                    seed ^= seed << 13;
                    seed ^= seed >> 7;
                    seed ^= seed << 17;
                    return fields[seed % fields.size()];
                };
                // The order of the three calls is left to the compiler, so records may differ
                // between compilers. That does no harm, as the expected result is worked out from
                // the same string.
                const std::string names = pick() + pick() + pick();
                // The cycles of 8, 3 and 5 share no factor, so every mix of marks, mode and label
                // setting comes round once in 120 records. For n = 9 that is marks 1, a restore,
                // and labels not kept.
                const auto marks = static_cast<std::uint8_t>(n % 8);
                const auto mode = n % 3 == 0 ? ScanMode::restore : ScanMode::replace;
                const bool keepLabels = n % 5 == 0;
                const auto expected = referenceScan(rules, names, marks, mode, keepLabels);
                ScanOutcome actual;
                scanRecord(
                    rules, memo,
                    std::span<const std::uint8_t, sideDefNamesSize>(
                        reinterpret_cast<const std::uint8_t*>(names.data()), sideDefNamesSize),
                    marks, mode, keepLabels, actual);
                SCOPED_TRACE(::testing::PrintToString(names) + " marks " + std::to_string(marks));
                // ASSERT ends the test at the first difference, which keeps one fault from filling
                // the log with thousands of records.
                ASSERT_EQ(actual.names, expected.names);
                ASSERT_EQ(actual.types, expected.types);
                ASSERT_EQ(actual.replaced, expected.replaced);
                ASSERT_EQ(actual.changes, expected.changes);
                ASSERT_EQ(actual.labelKept, expected.labelKept);
                // For n = 15 the reference restores with labels kept, while restoreCache was built
                // without that setting. The names and counts must still agree, so the setting may
                // have no effect on them in a restore.
                auto& cache = mode == ScanMode::restore ? restoreCache
                              : keepLabels              ? labelCache
                                                        : replaceCache;
                const auto& cached = cache.outcome(std::span<const std::uint8_t, sideDefNamesSize>(
                        reinterpret_cast<const std::uint8_t*>(names.data()), sideDefNamesSize),
                    marks);
                ASSERT_EQ(cached.names, expected.names);
                ASSERT_EQ(cached.replaced, expected.replaced);
                ASSERT_EQ(cached.changes, expected.changes);
                // A restore's outcome holds no more than what the restore writes and counts.
                if (mode == ScanMode::replace)
                {
                    ASSERT_EQ(cached.types, expected.types);
                    ASSERT_EQ(cached.labelKept, expected.labelKept);
                    // The field groups of the record's journal line.
                    std::string tail;
                    for (std::size_t f = 0; f < sideDefFieldCount; ++f)
                    {
                        // The shift binds before the mask, so this reads bit f. A replaced field
                        // gives a blank, its rule type and its field letter, any other a blank and
                        // two dashes; three fields and the line end make 11 bytes.
                        tail += (expected.replaced >> f & 1) != 0
                                    ? std::string{' ', expected.types[f], sideDefFieldLetters[f]}
                                    : std::string(" --");
                    }
                    ASSERT_EQ(std::string(cached.recordTail.begin(), cached.recordTail.end()),
                              tail + "\r\n");
                }
            }
        }
    }
}

// Which fields a conversion's journal must carry the originals of: those a restore scan of the
// converted record, or of the record left unconverted, would not give back.
TEST(SortedScan, KeepsTheOriginalsARestoreScanWouldNotGiveBack)
{
    // The second case has two rules that undo each other, 1DIGIT to DIGIT1 and back, and a chain
    // from STARTAN1 over STARTAN3 to START. With such rules a restore can arrive at a name other
    // than the original.
    const RuleCase cases[] = {
        {"default rules", defaultData()},
        {"rules that begin one another, digits, a rule for \"-\"",
         "#T STARTAN1 STARTAN3\n#T START    STARTER\n#T STARTAN1 STARTAN2\n#T STARTAN3 START\n"
         "#T BROWN1   BROWN96\n#T BROWN    BROWNIE\n#T 1DIGIT   DIGIT1\n#T DIGIT1   1DIGIT\n"
         "#T 2DIGIT   ABC\n#T -        NOTHING\n#T NOTHING  -\n#T ZZTOP    [TOP\n"},
        // A "-" field starts a scan at the letters: a name with a digit first is passed over.
        {"names with a digit first beside \"-\"",
         "#T DIGIT1   1DIGIT\n#T ABC      ABD\n#T BROWN    9BROWN\n#T 9BROWN   BROWN\n"},
    };
    // A "-" beside a name with a digit first; names that several rules begin with.
    const std::string decidedByTheRest[] = {
        name8("DIGIT1") + name8("-") + name8("ABC"),
        name8("-") + name8("BROWN") + name8("DIGIT1"),
        name8("DIG") + name8(" -") + name8("9BROWN"),
        name8("START") + name8("STARTAN1") + name8("-"),
        name8("STARTAN") + name8("BROWN") + name8("ZZTOP"),
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto state = stateWithRules(c.data);
        const RuleSet rules(textureRulesOf(*state));
        const RuleSet reverse = rules.turnedRound();
        // The reverse rules let the cache work out keepOriginal, which is compared below with the
        // result of real restore scans.
        ScanCache cache(rules, ScanMode::replace, &reverse);
        auto fields = fieldsFor(rules);
        // Names from the reverse rules are added so that records also hold names that look
        // converted already.
        const auto more = fieldsFor(reverse);
        fields.insert(fields.end(), more.begin(), more.end());
        std::uint64_t seed = 2463534242ull;
        for (int n = 0; n < 20000; ++n)
        {
            const auto pick = [&]
            {
                seed ^= seed << 13;
                seed ^= seed >> 7;
                seed ^= seed << 17;
                return fields[seed % fields.size()];
            };
            // First the records where the rest of the record decides, then random ones.
            const std::string names = n < static_cast<int>(std::size(decidedByTheRest))
                                          ? decidedByTheRest[n]
                                          : pick() + pick() + pick();
            const std::span<const std::uint8_t, sideDefNamesSize> bytes(
                reinterpret_cast<const std::uint8_t*>(names.data()), sideDefNamesSize);
            // Marks 7 sets all three bits, so the conversion may touch every field.
            const auto& outcome = cache.outcome(bytes, 7);
            const std::string converted(reinterpret_cast<const char*>(outcome.names.data()),
                                        sideDefNamesSize);
            std::uint8_t lost = 0;
            // The restore is tried from both states, and a field counts as lost if either of them
            // fails to bring it back.
            for (const auto& from : {converted, names})
            {
                const auto back =
                    referenceScan(reverse, from, outcome.replaced, ScanMode::restore, false);
                for (std::size_t f = 0; f < sideDefFieldCount; ++f)
                {
                    // Only fields the conversion replaced count. All eight bytes are compared, so
                    // an original that returns in other case or with other bytes after its NUL is
                    // lost too.
                    if ((outcome.replaced >> f & 1) != 0 &&
                        std::memcmp(back.names.data() + nameSize * f, names.data() + nameSize * f,
                                    nameSize) != 0)
                    {
                        lost = static_cast<std::uint8_t>(lost | 1u << f);
                    }
                }
            }
            SCOPED_TRACE(::testing::PrintToString(names));
            ASSERT_EQ(outcome.keepOriginal, lost);
        }
    }
}

} // namespace
} // namespace lvlshift::testing

namespace lvlshift::testing
{
namespace
{

std::string bytesOf(const std::array<std::uint8_t, sideDefNamesSize>& names)
{
    return std::string(reinterpret_cast<const char*>(names.data()), names.size());
}

// The span only points into the string, so pass a string that outlives it and holds at least
// sideDefNamesSize bytes.
std::span<const std::uint8_t, sideDefNamesSize> spanOf(const std::string& names)
{
    return std::span<const std::uint8_t, sideDefNamesSize>(
        reinterpret_cast<const std::uint8_t*>(names.data()), sideDefNamesSize);
}

// A replay meets a record as the conversion found it, as the conversion left it, or torn
// between the two by a killed write; in each case its marked fields must end as the
// conversion left them, with the originals the conversion's journal keeps: those a restore
// could not give back, and for a torn record (one across a page) all.
TEST(ReplayScan, GivesTheConversionsNamesWhateverTheRecordHolds)
{
    // With STARTAN1 to STARTAN3 and STARTAN3 to STARTAN2, a field holding STARTAN3 may be an
    // original still to be replaced or a STARTAN1 already converted. A replay that simply ran the
    // rules again would turn the second into STARTAN2.
    const RuleCase cases[] = {
        {"default rules", defaultData()},
        {"rules in a chain, prefixes and labels",
         "#T STARTAN1 STARTAN3\n#T STARTAN3 STARTAN2\n#T START    STARTER\n#L SKIN1    SKINX1\n"
         "#T SKIN2    SKINX2\n#T SKINX1   SKIN2\n#T BROWN1   BROWN96\n#T BROWN    BROWNIE\n"
         "#T 1DIGIT   DIGIT1\n#T -        NOTHING\n#L ZZTOP    STARTAN1\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto state = stateWithRules(c.data);
        const RuleSet rules(textureRulesOf(*state));
        const RuleSet reverse = rules.turnedRound();
        auto fields = fieldsFor(rules);
        const auto more = fieldsFor(reverse);
        fields.insert(fields.end(), more.begin(), more.end());
        for (const bool keepLabels : {false, true})
        {
            SCOPED_TRACE(keepLabels ? "labels kept" : "labels replaced");
            ScanCache conversion(rules, ScanMode::replace, &reverse, keepLabels);
            // Built with the same rules and label setting as the conversion, since the replay must
            // reach the same names.
            ScanCache replay(rules, ScanMode::replay, &reverse, keepLabels);
            std::uint64_t seed = 88172645463325252ull;
            const auto next = [&]
            {
                seed ^= seed << 13;
                seed ^= seed >> 7;
                seed ^= seed << 17;
                return seed;
            };
            for (int n = 0; n < 20000; ++n)
            {
                std::string original;
                for (int f = 0; f < 3; ++f)
                {
                    original += fields[next() % fields.size()];
                }
                // This reference is read until the end of the round. The conversion cache is not
                // asked again before then, as the replays use a cache of their own.
                const auto& converted = conversion.outcome(spanOf(original), 7);
                const std::string after = bytesOf(converted.names);
                const std::uint8_t marks = converted.replaced;
                // Fields the conversion gave other bytes; the others hold what it left.
                std::uint8_t changed = 0;
                // Collects one bit per field whose bytes differ, so changes in the first two
                // fields give 3. This can be less than marks where a rule writes the name the
                // field already held.
                for (std::size_t f = 0; f < sideDefFieldCount; ++f)
                {
                    changed |=
                        static_cast<std::uint8_t>((original.compare(nameSize * f, nameSize, after,
                                                                    nameSize * f, nameSize) != 0)
                                                  << f);
                }
                // Every seventh record plays the part of one across a page and keeps the originals
                // of all replaced fields; the others keep only those the conversion asked for.
                const bool acrossPage = n % 7 == 0;
                const std::uint8_t kept = acrossPage ? marks : converted.keepOriginal;
                std::string torn = original;
                for (std::size_t f = 0; f < sideDefFieldCount; ++f)
                {
                    // A random bit decides for each field whether it already holds the converted
                    // name, so tearing happens between fields, never inside one.
                    if ((next() & 1) != 0)
                    {
                        torn.replace(nameSize * f, nameSize, after, nameSize * f, nameSize);
                    }
                }
                struct Held
                {
                    const char* what;
                    // A reference, not a copy, because the checks below tell the cases apart by
                    // the address of the string.
                    const std::string& names;
                    // The fields expected to be recognised as already converted. 0xFF means not
                    // checked, as a torn record holds a random mix.
                    std::uint8_t holdsConversion;
                };
                std::vector<Held> held = {{"the originals", original, 0},
                                          {"the conversion", after, changed}};
                if (acrossPage)
                {
                    held.push_back({"a torn record", torn, 0xFF});
                }
                for (const auto& h : held)
                {
                    SCOPED_TRACE(std::string(h.what) + " " + ::testing::PrintToString(original) +
                                 " marks " + std::to_string(marks) + " kept " +
                                 std::to_string(kept));
                    // With nothing kept the replay has only the record and its marks to go by.
                    // Otherwise it also gets the original names, and the bits in kept say which of
                    // them it may use.
                    const auto& outcome =
                        kept == 0 ? replay.outcome(spanOf(h.names), marks)
                                  : replay.replayed(spanOf(h.names), marks, spanOf(original), kept);
                    ASSERT_EQ(bytesOf(outcome.names), after);
                    if (h.holdsConversion != 0xFF)
                    {
                        ASSERT_EQ(outcome.holdsConversion, h.holdsConversion);
                    }
                    // A replay over the originals counts as the conversion counted.
                    if (&h.names == &original)
                    {
                        ASSERT_EQ(outcome.changes, converted.changes);
                    }
                    // Over a finished conversion the replay must write nothing and count nothing,
                    // so running it again leaves the record as it is.
                    if (&h.names == &after)
                    {
                        ASSERT_EQ(outcome.rewritten, 0);
                        ASSERT_EQ(outcome.changes, 0);
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace lvlshift::testing
