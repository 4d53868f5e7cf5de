/*
 * Generates organiser inputs as JSON that look random but can be reproduced. random_shape draws a
 * CourseShape from a seed. generate_course builds the common subjects, option blocks of weighted
 * subjects, student profiles and the type rows split from them, and accentCourse then renames the
 * codes when the shape asks for it. regeneration_input turns a first run's input and output into a
 * second-run input with placed rows, leftover types and some new students. Every choice comes from
 * an Rng seeded from the caller's seed, so the same seed and shape always give the same JSON.
 */
#include "course_gen.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <vector>

#include "text/text.hpp"

namespace orgtest {

std::uint64_t Rng::next()
{
    // The state only ever moves by a fixed addition, and the shifts and multiplications mix the
    // result, so the sequence depends only on the starting state.
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

int Rng::below(int n)
{
    // A non-positive range gives 0, so callers can pass computed bounds that may be empty;
    // otherwise the result is next() modulo n, in [0, n).
    if (n <= 0)
        return 0;
    return static_cast<int>(next() % static_cast<std::uint64_t>(n));
}

const std::string& alphabet(int item)
{
    // All three strings hold the same 62 characters in different orders.
    static const std::array<std::string, 3> alphabets = {
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890",
        "1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ",
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890",
    };
    // Any item outside 0..2 falls back to the first ordering.
    return alphabets.at(static_cast<std::size_t>(item >= 0 && item < 3 ? item : 0));
}

namespace {

// Rounds up, e.g. ceil_div(61, 25) = 3; a divisor of 0 or less gives 0 instead of dividing by
// zero.
int ceil_div(int a, int b) { return b > 0 ? (a + b - 1) / b : 0; }

json thirty(const std::vector<int>& values)
{
    json a = json::array();
    // Always exactly 30 entries: missing ones become 0 and values past the thirtieth are dropped.
    for (int i = 0; i < 30; ++i)
        a.push_back(i < static_cast<int>(values.size()) ? values[static_cast<std::size_t>(i)] : 0);
    return a;
}

json twenty_texts(const std::vector<std::string>& texts)
{
    json a = json::array();
    // The same with 20 text slots padded with "".
    for (int i = 0; i < 20; ++i)
        a.push_back(i < static_cast<int>(texts.size()) ? texts[static_cast<std::size_t>(i)] : "");
    return a;
}

template <typename T>
void shuffle(std::vector<T>& v, Rng& rng)
{
    // Walks from the back and swaps each position i-1 with a position drawn below i.
    for (std::size_t i = v.size(); i > 1; --i)
        std::swap(v[i - 1], v[static_cast<std::size_t>(rng.below(static_cast<int>(i)))]);
}

// subjects and weight are parallel vectors; nasalum is how many subjects of the block each profile
// takes.
struct BlockDef {
    std::vector<std::string> subjects;
    std::vector<int> weight;
    int nasalum = 1;
};

// Picks k distinct subjects of a block, favouring the heavier ones.
std::vector<std::string> pick_subjects(const BlockDef& b, int k, Rng& rng)
{
    // left holds the indexes not yet picked, so no subject is chosen twice, and a k above the
    // block's size yields every subject.
    std::vector<std::size_t> left(b.subjects.size());
    for (std::size_t i = 0; i < left.size(); ++i)
        left[i] = i;
    std::vector<std::string> out;
    while (static_cast<int>(out.size()) < k && !left.empty()) {
        int total = 0;
        for (std::size_t i : left)
            total += b.weight[i];
        // Draws below the weight still left and walks down it: weights 2, 1, 3 and r = 4 give 4 →
        // 2 → 1, which stops on the third subject.
        int r = rng.below(total);
        std::size_t at = 0;
        while (r >= b.weight[left[at]]) {
            r -= b.weight[left[at]];
            ++at;
        }
        out.push_back(b.subjects[left[at]]);
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return out;
}

// The slots of one type row: common and optional subjects, sometimes in
// another order than the canonical one and sometimes with an empty slot in
// between, as rows edited by hand come.
json row_slots(const std::vector<std::string>& common, const std::vector<std::string>& optional,
               Rng& rng)
{
    // Common subjects come first, then the optional ones.
    std::vector<std::string> slots = common;
    slots.insert(slots.end(), optional.begin(), optional.end());
    if (rng.chance(30))
        shuffle(slots, rng);
    // The blank is only inserted below 20 slots, so twenty_texts cannot cut off a subject, and it
    // may land at the very end.
    if (rng.chance(10) && slots.size() < 20)
        slots.insert(slots.begin() + rng.below(static_cast<int>(slots.size()) + 1), "");
    return twenty_texts(slots);
}

const char* const kCommonCodes[] = {"LEN", "MAT", "HIS", "EF"};

// Renames every code and some option letters of a generated course (see
// CourseShape::accented): code i becomes an accented letter, a capital
// unique to it and, for every other code, a second accented letter and "C",
// so that codes of 4 characters (of more than 4 bytes) occur.
void accentCourse(json& course, std::uint64_t seed)
{
    static const char* const kAccented[] = {"É", "Ñ", "Š", "Œ", "Ž", "Ÿ", "Ú", "Ç", "Á", "Ü", "Ø", "Þ"};
    constexpr int kCount = static_cast<int>(std::size(kAccented));
    std::map<std::string, std::string> codes;
    // Renames are memoised, so a code keeps its new name everywhere and empty slots stay empty; i
    // is the number of distinct codes seen so far, so course_subjects, renamed first, fixes the
    // numbering.
    auto rename = [&](const std::string& code) -> std::string {
        if (code.empty())
            return code;
        auto it = codes.find(code);
        if (it != codes.end())
            return it->second;
        const int i = static_cast<int>(codes.size());
        // For example, i = 0 gives "ÉBÑC" and i = 1 gives "ÑCD".
        std::string c = std::string(kAccented[i % kCount]) + static_cast<char>('B' + i);
        c += i % 2 == 0 ? std::string(kAccented[(i * 5 + 1) % kCount]) + "C" : std::string("D");
        return codes[code] = c;
    };
    for (auto& cs : course.at("course_subjects"))
        cs["ASIG"] = rename(cs.at("ASIG").get<std::string>());
    for (auto& n : course.at("subject_names")) {
        n["ABREV"] = rename(n.at("ABREV").get<std::string>());
        // The name is rebuilt from the new code so that it matches.
        n["NOMBRE"] = "Asignatura " + n.at("ABREV").get<std::string>();
    }
    // Only the option letters B, C and X are replaced; A and empty options stay.
    static const std::map<std::string, std::string> kOptions = {{"B", "Ñ"}, {"C", "ñ"}, {"X", "É"}};
    for (auto& row : course.at("type_rows")) {
        for (auto& a : row.at("ASIG"))
            a = rename(a.get<std::string>());
        auto op = kOptions.find(row.at("OPCION").get<std::string>());
        if (op != kOptions.end())
            row["OPCION"] = op->second;
    }
    // Membership ignores letter case: the lists sometimes give the codes in
    // lower case (ñ, š, œ, ž, ÿ ... included).
    Rng rng(seed * 131 + 7);
    // Each entry becomes either the renamed code or the text::fold of it, drawn at random.
    for (const char* list : {"counted_optional_subjects", "non_common_subjects"}) {
        for (auto& c : course.at(list)) {
            std::string code = rename(c.get<std::string>());
            c = rng.chance(50) ? tarvel::text::fold(code) : code;
        }
    }
    // The course abbreviation is accented too.
    course["course"]["ABREV"] = "1ÑÉ";
}

}  // namespace

CourseShape random_shape(std::uint64_t seed, int max_students, int max_groups)
{
    // A seed scrambled this way keeps the shape's draws apart from the course draws that
    // generate_course makes from the same seed.
    Rng rng(seed * 7919 + 17);
    CourseShape s;
    // From 4 to max_students, and 4 whenever max_students is 4 or less.
    s.students = 4 + rng.below(std::max(1, max_students - 3));
    int natural = std::max(1, ceil_div(s.students, 25));
    // About one group per 25 students, moved by -1..+1 and clamped: 60 students give 3, then 2 to
    // 4.
    s.groups = std::clamp(natural + rng.below(3) - 1, 1, std::max(1, max_groups));
    s.blocks = 1 + rng.below(3);
    s.try_optimal = rng.chance(50);
    s.separate_options = rng.chance(25);
    s.group_alphabet = rng.below(3);
    s.division_alphabet = rng.below(3);
    s.connection_alphabet = rng.below(3);
    s.own_limit_percent = rng.chance(50) ? 0 : 20;
    return s;
}

json generate_course(std::uint64_t seed, const CourseShape& shape)
{
    // The generator draws straight from the seed, so changing the order of any draw below changes
    // every course made from that seed.
    Rng rng(seed);
    const int n_students = std::max(1, shape.students);
    // At most 30 groups, because every limit array is built with thirty().
    const int n_groups = std::clamp(shape.groups, 1, 30);

    std::vector<std::string> common;
    // The first one to three codes of kCommonCodes.
    for (int i = 0, n = 1 + rng.below(3); i < n; ++i)
        common.push_back(kCommonCodes[i]);

    // A negative block count gives no blocks.
    std::vector<BlockDef> blocks(static_cast<std::size_t>(std::max(0, shape.blocks)));
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        // Two to five subjects per block, coded "O", the block's letter and a digit.
        int m = 2 + rng.below(4);
        for (int i = 0; i < m; ++i) {
            blocks[b].subjects.push_back(std::string("O") + static_cast<char>('A' + b) +
                                         static_cast<char>('1' + i));
            blocks[b].weight.push_back(1 + rng.below(5));
        }
        // Each profile takes 1 to min(m - 1, 3) subjects of the block, so fewer than the block
        // holds: m = 2 gives 1.
        blocks[b].nasalum = 1 + rng.below(std::min(m - 1, 3));
    }

    // Student profiles: option letter, repeater flag and the chosen subjects.
    struct Profile {
        std::string opcion;
        bool repite = false;
        std::vector<std::string> optional;
        int students = 0;
    };
    // At least two profiles; 60 students with a divisor of 5 give 12.
    const int n_profiles = std::max(2, n_students / (3 + rng.below(10)));
    std::vector<Profile> profiles(static_cast<std::size_t>(n_profiles));
    static const char* const kOptions[] = {"A", "B", "C", "X"};
    for (auto& p : profiles) {
        if (rng.chance(30))
            p.opcion = kOptions[rng.below(4)];
        p.repite = rng.chance(10);
        for (const auto& b : blocks) {
            auto chosen = pick_subjects(b, b.nasalum, rng);
            p.optional.insert(p.optional.end(), chosen.begin(), chosen.end());
        }
    }
    // A skewed share of the students per profile, so that types of many sizes
    // (and of equal sizes) occur.
    std::vector<int> weight(profiles.size());
    int weight_total = 0;
    for (std::size_t i = 0; i < weight.size(); ++i) {
        // The cap cycles through 12, 6, 4 and 3 with i % 4, so the weights are skewed, and a
        // profile may end up with no students at all.
        weight[i] = 1 + rng.below(static_cast<int>(12 / (1 + i % 4)));
        weight_total += weight[i];
    }
    for (int s = 0; s < n_students; ++s) {
        int r = rng.below(weight_total);
        std::size_t at = 0;
        while (r >= weight[at]) {
            r -= weight[at];
            ++at;
        }
        profiles[at].students += 1;
    }

    // Course and subjects.
    const int ideal_group = ceil_div(n_students, n_groups);
    json course = {{"ABREV", "1BA"}, {"NGRUP", n_groups}};
    // A roomy course gets ideal + 3 to ideal + 6; otherwise it gets either 0 or ideal to ideal +
    // 5. For example, 61 students in 2 groups give an ideal of 31.
    course["MAXALUM"] = shape.roomy ? ideal_group + 3 + rng.below(4) : rng.chance(15) ? 0 : ideal_group + rng.below(6);
    {
        std::vector<int> lim;
        for (int g = 0; g < n_groups; ++g)
            lim.push_back(rng.chance(shape.own_limit_percent) ? std::max(1, ideal_group - 2 + rng.below(8)) : 0);
        course["NMAXAL"] = thirty(lim);
    }

    json course_subjects = json::array();
    json counted = json::array();
    std::vector<std::string> all_codes = common;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        for (const auto& code : blocks[b].subjects) {
            // Counts the students of every profile that chose this code.
            int takers = 0;
            for (const auto& p : profiles)
                if (std::find(p.optional.begin(), p.optional.end(), code) != p.optional.end())
                    takers += p.students;
            int per_div = 15 + rng.below(16);
            // 15 to 30 students per division; 40 takers with per_div 20 give 2 divisions, or
            // sometimes 3.
            int ndiv = std::max(1, ceil_div(takers, per_div)) + (rng.chance(30) ? 1 : 0);
            // Sometimes below the ideal division size, which the run raises.
            int ideal = ceil_div(takers, ndiv);
            int maxalum = rng.chance(15) ? 1 + rng.below(std::max(1, ideal)) : std::max(1, ideal + rng.below(8));
            // Either one teacher per division or 1 to ndiv teachers.
            int nprof = rng.chance(50) ? ndiv : 1 + rng.below(ndiv);
            if (shape.roomy) {
                // A roomy course overrides both values: a size of ideal + 5 to ideal + 10 and one
                // teacher per division.
                maxalum = std::max(1, ideal + 5 + rng.below(6));
                nprof = ndiv;
            }
            std::vector<int> lim;
            for (int g = 0; g < n_groups; ++g)
                lim.push_back(rng.chance(shape.own_limit_percent / 2)
                                  ? std::max(1, ceil_div(takers, ndiv) - 2 + rng.below(10))
                                  : 0);
            course_subjects.push_back({{"ASIG", code},
                                       {"NDIV", ndiv},
                                       {"MAXALUM", maxalum},
                                       {"NPROF", nprof},
                                       {"BLOPT", static_cast<int>(b) + 1},
                                       {"NASALUM", blocks[b].nasalum},
                                       {"NMAXAL", thirty(lim)}});
            counted.push_back(code);
            all_codes.push_back(code);
        }
    }
    // The common subjects come with their organiser columns empty; the loading
    // completes them.
    for (const auto& code : common)
        course_subjects.push_back({{"ASIG", code},
                                   {"NDIV", 0},
                                   {"MAXALUM", 0},
                                   {"NPROF", 0},
                                   {"BLOPT", 0},
                                   {"NASALUM", 0},
                                   {"NMAXAL", thirty({})}});

    // Names cover every common and optional code, sorted.
    std::sort(all_codes.begin(), all_codes.end());
    json names = json::array();
    for (const auto& code : all_codes)
        names.push_back({{"ABREV", code}, {"NOMBRE", "Asignatura " + code}});

    json type_rows = json::array();
    for (const auto& p : profiles) {
        int left = p.students;
        // A profile with no students writes no row.
        while (left > 0) {
            // A profile with more than 3 students is sometimes split into rows of 1 to left - 1
            // students, which leaves at least one for later rows; each row gets its own row_slots,
            // so equal choices can come in different slot orders.
            int n = (left > 3 && rng.chance(30)) ? 1 + rng.below(left - 1) : left;
            type_rows.push_back({{"NALUM", n},
                                 {"SELEC", false},
                                 {"OPCION", p.opcion},
                                 {"REPITE", p.repite},
                                 {"ASIG", row_slots(common, p.optional, rng)}});
            left -= n;
        }
    }
    // Shuffles the JSON array in place through a reference to its underlying vector.
    shuffle(type_rows.get_ref<json::array_t&>(), rng);

    json out = {{"subject_names", names},
            {"course", course},
            {"course_subjects", course_subjects},
            {"placed_rows", json::array()},
            {"type_rows", type_rows},
            {"counted_optional_subjects", counted},
            {"non_common_subjects", counted},
            {"options",
             {{"try_optimal", shape.try_optimal},
              {"separate_options", shape.separate_options},
              {"group_alphabet", shape.group_alphabet},
              {"division_alphabet", shape.division_alphabet},
              {"connection_alphabet", shape.connection_alphabet}}},
            {"mode", "todos"},
            {"has_group_types", false}};
    // The renaming runs last, so it reaches every list built above.
    if (shape.accented)
        accentCourse(out, seed);
    return out;
}

json regeneration_input(const json& first_input, const json& first_output, std::uint64_t seed,
                        const std::string& mode)
{
    Rng rng(seed * 31 + 5);
    json in = first_input;
    in["mode"] = mode;
    // SELEC can only be true in mode "uno".
    const bool select = mode == "uno";

    json placed = json::array();
    json types = json::array();
    auto type_row = [&](int nalum, const json& from) {
        // OPCION and REPITE default to "" and false when the source row lacks them.
        return json{{"NALUM", nalum},
                    {"SELEC", select && rng.chance(50)},
                    {"OPCION", from.value("OPCION", "")},
                    {"REPITE", from.value("REPITE", false)},
                    {"ASIG", from.at("ASIG")}};
    };
    for (const auto& row : first_output.at("tipgrup")) {
        int n = row.at("NALUM").get<int>();
        // Some students leave their group again, as after a move by hand.
        int out = rng.chance(15) ? 1 + rng.below(n) : 0;
        if (out > 0)
            types.push_back(type_row(out, row));
        if (n - out <= 0)
            continue;
        json p = {{"NALUM", n - out},
                  {"GRUPO", row.at("GRUPO")},
                  {"OPCION", row.value("OPCION", "")},
                  {"REPITE", row.value("REPITE", false)},
                  {"ASIG", row.at("ASIG")},
                  {"DIV", row.at("DIV")},
                  {"CON", row.at("CON")}};
        // A row whose group was cleared but whose divisions stayed.
        if (rng.chance(3))
            p["GRUPO"] = "";
        placed.push_back(p);
    }
    // Unplaced rows of the first run come back as types unless they are empty.
    for (const auto& row : first_output.at("tipos"))
        if (row.at("NALUM").get<int>() != 0)
            types.push_back(type_row(row.at("NALUM").get<int>(), row));

    // New students: random choices in each block, with the common subjects.
    std::vector<std::string> common;
    std::vector<std::pair<int, BlockDef>> blocks;
    // Blocks are rebuilt from the first input: any subject not in the counted list is treated as
    // common, blocks keep the order in which their BLOPT first appears, and nasalum is taken from
    // the block's first subject.
    for (const auto& cs : first_input.at("course_subjects")) {
        const std::string code = cs.at("ASIG");
        bool is_counted = false;
        for (const auto& c : first_input.at("counted_optional_subjects"))
            is_counted = is_counted || c.get<std::string>() == code;
        if (!is_counted) {
            common.push_back(code);
            continue;
        }
        int blopt = cs.at("BLOPT");
        auto it = std::find_if(blocks.begin(), blocks.end(), [&](auto& b) { return b.first == blopt; });
        if (it == blocks.end()) {
            blocks.push_back({blopt, BlockDef{}});
            it = blocks.end() - 1;
            it->second.nasalum = cs.at("NASALUM");
        }
        it->second.subjects.push_back(code);
        // The subject weights are drawn afresh, from 1 to 3.
        it->second.weight.push_back(1 + rng.below(3));
    }
    int total = 0;
    for (const auto& r : types)
        total += r.at("NALUM").get<int>();
    for (const auto& r : placed)
        total += r.at("NALUM").get<int>();
    // From 0 to total / 15 new rows of 1 to 3 students each: a total of 60 allows 0 to 4 rows.
    for (int i = 0, n = rng.below(std::max(1, total / 15) + 1); i < n; ++i) {
        std::vector<std::string> optional;
        for (const auto& [blopt, b] : blocks) {
            // The min keeps the pick from asking for more subjects than the block holds.
            auto chosen = pick_subjects(b, std::min<int>(b.nasalum, static_cast<int>(b.subjects.size())), rng);
            optional.insert(optional.end(), chosen.begin(), chosen.end());
        }
        json base = {{"OPCION", rng.chance(20) ? "A" : ""},
                     {"REPITE", rng.chance(10)},
                     {"ASIG", row_slots(common, optional, rng)}};
        types.push_back(type_row(1 + rng.below(3), base));
    }

    in["placed_rows"] = placed;
    in["type_rows"] = types;
    // The flag is true only when some placed row was kept.
    in["has_group_types"] = !placed.empty();
    return in;
}

}  // namespace orgtest
