/*
 * Checks one organiser-run output against the input it was given and returns every rule it finds
 * broken as a "tag: text" string. Checker keeps references to both JSON documents. check first
 * settles whether a run should have happened and whether the messages and final status are right.
 * Only then does read_input fill the alphabets, course limits and subject table, which the later
 * checks need. Conservation, agreement between tipos and tipgrup, and the placement rules run in
 * that order, and each adds to one shared error list. Any JSON exception (a missing key or a wrong
 * type) ends the checking with a "format" error, and the errors found before it are kept.
 */
#include "result_check.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <set>
#include <sstream>

#include "course_gen.hpp"
#include "text/text.hpp"

namespace orgtest {

namespace {

using json = nlohmann::json;

// The output's status_text must equal this text exactly, spaces and line break included; anything
// else is a "status" failure.
const char* const kFinishText = " \n* * *   F I N   * * * ";

// One course_subjects row. For common subjects its columns are completed in read_input. takers
// sums the students of both input tables, and only for counted subjects. An nmaxal entry of 0
// means that group has no own limit.
struct Subject {
    std::string code;
    int ndiv = 0;
    int maxalum = 0;
    int nprof = 0;
    int blopt = 0;
    int nasalum = 0;
    std::array<int, 30> nmaxal{};
    bool counted = false;
    int takers = 0;
};

// Membership in the subject lists ignores letter case, every letter of the
// tables' code page included.
std::string folded(const std::string& s) { return tarvel::text::fold(s); }

// Booleans read as 0 or 1 and numbers through get<int>; null, strings and anything else read as 0,
// so an absent or textual count never throws here.
int as_int(const json& v)
{
    if (v.is_boolean())
        return v.get<bool>() ? 1 : 0;
    if (v.is_number())
        return v.get<int>();
    return 0;
}

// True for true and for any nonzero number.
bool as_bool(const json& v) { return as_int(v) != 0; }

// Non-strings read as empty text, which decode then treats as "no code" rather than as a bad one.
std::string as_text(const json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

// The option letter: the first character, "Ñ" as well as "A".
std::string first_char(const json& v) { return tarvel::text::cut(as_text(v), 1); }

// Rounds up, e.g. 61 students over 2 groups gives 31. A divisor of 0 or less gives 0, so a course
// or subject with no groups or divisions does not divide by zero.
int ceil_div(int a, int b) { return b > 0 ? (a + b - 1) / b : 0; }

// Students of one kind: option, repeater flag and the course subjects held,
// in any order.
struct Signature {
    // Only the first character of OPCION, so "Ab" and "A" count as one option.
    std::string opcion;
    bool repite = false;
    // Only codes listed in course_subjects are kept, and they are sorted, so the order of the ASIG
    // cells and any empty cells do not change the kind.
    std::vector<std::string> subjects;
    // The defaulted comparison orders signatures field by field, which lets them key the count
    // maps.
    auto operator<=>(const Signature&) const = default;
};

// Gives, for example, "[A R: FIS MAT]" for a repeater of option A; a missing option shows as "-".
std::string describe(const Signature& s)
{
    std::ostringstream o;
    o << "[" << (s.opcion.empty() ? "-" : s.opcion) << (s.repite ? " R" : "") << ":";
    for (const auto& code : s.subjects)
        o << " " << code;
    o << "]";
    return o.str();
}

// Used once per check through run. It holds the documents by reference, so both must outlive it.
class Checker {
public:
    Checker(const json& in, const json& out) : in_(in), out_(out) {}

    // check stops at the first JSON exception; the errors gathered before it stay in the list and
    // a "format" error is added after them.
    std::vector<std::string> run()
    {
        try {
            check();
        } catch (const json::exception& e) {
            fail("format", std::string("malformed JSON: ") + e.what());
        }
        return errors_;
    }

private:
    const json& in_;
    const json& out_;
    std::vector<std::string> errors_;

    // The alphabets for groups, divisions and connections; a code's number is its first byte's
    // position in the alphabet.
    std::string galpha_, dalpha_, calpha_;
    // NGRUP of the course; a value below 1 stops the checks after the run checks.
    int ngrup_ = 0;
    int course_maxalum_ = 0;
    // The course's own per-group limits; 0 means none, and groups from 30 upward never have one.
    std::array<int, 30> course_nmaxal_{};
    // Students of both input tables, counted as students_of_row counts them.
    int total_students_ = 0;
    // Keyed by the exact code text, while counted_ holds folded codes.
    std::map<std::string, Subject> subjects_;
    std::set<std::string> counted_;

    // Every error starts with its tag and a colon, so callers can match a rule by prefix.
    void fail(const std::string& tag, const std::string& what) { errors_.push_back(tag + ": " + what); }

    // Only the code's first byte is looked up. With an alphabet "ABC", "B" gives 1. An empty code
    // gives -1 and leaves bad alone, and an unknown byte gives -1 and sets bad. bad is never
    // cleared, so callers start it at false.
    static int decode(const std::string& alpha, const json& code_json, bool& bad)
    {
        std::string code = as_text(code_json);
        if (code.empty())
            return -1;
        auto at = alpha.find(code[0]);
        if (at == std::string::npos) {
            bad = true;
            return -1;
        }
        return static_cast<int>(at);
    }

    Signature signature(const json& row) const
    {
        Signature s;
        // A missing OPCION reads as no option and a missing REPITE as not a repeater; ASIG is
        // required and throws if absent.
        s.opcion = first_char(row.value("OPCION", json("")));
        s.repite = as_bool(row.value("REPITE", json(false)));
        for (const auto& a : row.at("ASIG")) {
            std::string code = as_text(a);
            if (!code.empty() && subjects_.count(code))
                s.subjects.push_back(code);
        }
        std::sort(s.subjects.begin(), s.subjects.end());
        return s;
    }

    // NALUM 0 stays 0, any negative value counts as one student, e.g. -3 gives 1, and positive
    // values are kept.
    static int students_of_row(const json& row)
    {
        int n = as_int(row.at("NALUM"));
        return n == 0 ? 0 : std::max(1, n);
    }

    // The larger of the course MAXALUM and an even share, lowered to the group's own limit when
    // that is set and smaller. For example, 61 students, 2 groups and MAXALUM 25 give 31, and a
    // limit of 28 for the group brings it to 28.
    int group_cap(int g) const
    {
        int cap = std::max(course_maxalum_, ceil_div(total_students_, ngrup_));
        if (g < 30 && course_nmaxal_[static_cast<std::size_t>(g)] > 0 &&
            course_nmaxal_[static_cast<std::size_t>(g)] < cap)
            cap = course_nmaxal_[static_cast<std::size_t>(g)];
        return cap;
    }

    // The same rule per subject: MAXALUM against the takers spread over NDIV divisions, then the
    // group's own limit of that subject.
    static int division_cap(const Subject& s, int g)
    {
        int cap = std::max(s.maxalum, ceil_div(s.takers, s.ndiv));
        if (g < 30 && s.nmaxal[static_cast<std::size_t>(g)] > 0 && s.nmaxal[static_cast<std::size_t>(g)] < cap)
            cap = s.nmaxal[static_cast<std::size_t>(g)];
        return cap;
    }

    // Fills the state that the placement checks read. Missing alphabet options fall back to radio
    // items 0, 2 and 2. The counted and non-common lists are folded, so their membership ignores
    // case.
    void read_input()
    {
        const json& opt = in_.at("options");
        galpha_ = alphabet(as_int(opt.value("group_alphabet", json(0))));
        dalpha_ = alphabet(as_int(opt.value("division_alphabet", json(2))));
        calpha_ = alphabet(as_int(opt.value("connection_alphabet", json(2))));

        const json& course = in_.at("course");
        ngrup_ = as_int(course.at("NGRUP"));
        course_maxalum_ = as_int(course.at("MAXALUM"));
        for (std::size_t i = 0; i < 30 && i < course.at("NMAXAL").size(); ++i)
            course_nmaxal_[i] = as_int(course.at("NMAXAL")[i]);

        for (const auto& c : in_.at("counted_optional_subjects"))
            counted_.insert(folded(as_text(c)));
        std::set<std::string> non_common;
        for (const auto& c : in_.at("non_common_subjects"))
            non_common.insert(folded(as_text(c)));

        for (const auto& cs : in_.at("course_subjects")) {
            Subject s;
            s.code = as_text(cs.at("ASIG"));
            // A repeated code keeps its first row, so later duplicates change neither the limits
            // nor the counted flag.
            if (subjects_.count(s.code))
                continue;  // the first row of a code is the one found
            s.ndiv = as_int(cs.at("NDIV"));
            s.maxalum = as_int(cs.at("MAXALUM"));
            s.nprof = as_int(cs.at("NPROF"));
            s.blopt = as_int(cs.at("BLOPT"));
            s.nasalum = as_int(cs.at("NASALUM"));
            for (std::size_t i = 0; i < 30 && i < cs.at("NMAXAL").size(); ++i)
                s.nmaxal[i] = as_int(cs.at("NMAXAL")[i]);
            // Empty NDIV and NPROF then become one per group, and an empty MAXALUM becomes 1000.
            if (!non_common.count(folded(s.code))) {
                // A subject everyone takes comes with its columns completed.
                if (s.ndiv < 1)
                    s.ndiv = ngrup_;
                if (s.maxalum < 1)
                    s.maxalum = 1000;
                if (s.nprof < 1)
                    s.nprof = ngrup_;
            }
            s.counted = counted_.count(folded(s.code)) > 0;
            subjects_[s.code] = s;
        }

        // Both input tables add to the course total, while takers only grow for counted subjects;
        // an ASIG cell with an unknown code adds nothing.
        for (const char* table : {"placed_rows", "type_rows"}) {
            for (const auto& row : in_.at(table)) {
                int n = students_of_row(row);
                total_students_ += n;
                for (const auto& a : row.at("ASIG")) {
                    auto it = subjects_.find(as_text(a));
                    if (it != subjects_.end() && it->second.counted)
                        it->second.takers += n;
                }
            }
        }
    }

    bool is_counted(const std::string& code) const
    {
        auto it = subjects_.find(code);
        return it != subjects_.end() && it->second.counted;
    }

    void check()
    {
        const json& mode = in_.at("mode");
        const bool ran = as_bool(out_.at("ran"));
        const bool no_run_expected =
            mode.is_null() || (mode == "todos" && as_bool(in_.value("has_group_types", json(false))));
        if (no_run_expected && ran)
            fail("run", "a run was made although the window offered none");
        if (!ran) {
            if (!out_.at("tipos").empty() || !out_.at("tipgrup").empty())
                fail("run", "rows written without a run");
            return;
        }
        if (!out_.at("message").is_null())
            fail("message", "run made with message \"" + as_text(out_.at("message")) + "\"");
        if (as_text(out_.at("status_text")) != kFinishText)
            fail("status", "final status text is \"" + as_text(out_.at("status_text")) + "\"");

        read_input();
        if (ngrup_ < 1) {
            fail("run", "a run was made for a course without groups");
            return;
        }
        check_conservation();
        check_tables_agree();
        check_placements();
    }

    // No student is lost or made up: every kind of student comes out as many
    // times as it went in.
    void check_conservation()
    {
        // Input rows are counted through students_of_row and output NALUM is taken as written.
        // Keys from both sides are joined, so a kind that only appears out of the run is reported
        // with 0 in.
        std::map<Signature, int> in_count, out_count;
        for (const char* table : {"placed_rows", "type_rows"})
            for (const auto& row : in_.at(table))
                in_count[signature(row)] += students_of_row(row);
        for (const auto& row : out_.at("tipos"))
            out_count[signature(row)] += as_int(row.at("NALUM"));
        for (const auto& row : out_.at("tipgrup"))
            out_count[signature(row)] += as_int(row.at("NALUM"));
        std::set<Signature> all;
        for (auto& [k, v] : in_count)
            all.insert(k);
        for (auto& [k, v] : out_count)
            all.insert(k);
        for (const auto& sig : all)
            if (in_count[sig] != out_count[sig])
                fail("students", describe(sig) + " " + std::to_string(in_count[sig]) + " in, " +
                                     std::to_string(out_count[sig]) + " out");
    }

    // tipos holds every type (the placed ones with NALUM 0, in the order of
    // tipgrup), and the counters agree with the rows.
    void check_tables_agree()
    {
        // The tipos rows with NALUM 0 are the placed types. The i-th of them must match tipgrup
        // row i in option, repeater flag and ASIG array, and the ASIG arrays are compared as exact
        // JSON, cell order and case included.
        const json& tipos = out_.at("tipos");
        const json& tipgrup = out_.at("tipgrup");
        std::vector<const json*> placed_types;
        int unplaced = 0;
        for (const auto& row : tipos) {
            int n = as_int(row.at("NALUM"));
            if (n < 0)
                fail("tables", "tipos row with NALUM " + std::to_string(n));
            if (n == 0)
                placed_types.push_back(&row);
            // Every tipos NALUM, negatives too, adds to the count that unplaced must equal.
            unplaced += n;
        }
        if (placed_types.size() != tipgrup.size()) {
            fail("tables", std::to_string(placed_types.size()) + " placed types in tipos, " +
                               std::to_string(tipgrup.size()) + " rows in tipgrup");
        } else {
            for (std::size_t i = 0; i < tipgrup.size(); ++i) {
                const json& a = *placed_types[i];
                const json& b = tipgrup[i];
                if (as_text(a.at("OPCION")) != as_text(b.at("OPCION")) ||
                    as_bool(a.at("REPITE")) != as_bool(b.at("REPITE")) || a.at("ASIG") != b.at("ASIG"))
                    fail("tables", "tipgrup row " + std::to_string(i) + " differs from its type in tipos");
            }
        }
        for (const auto& row : tipgrup) {
            if (as_int(row.at("NALUM")) <= 0)
                fail("tables", "tipgrup row with NALUM " + std::to_string(as_int(row.at("NALUM"))));
            if (as_text(row.at("TNCG")) != as_text(row.at("GRUPO")))
                fail("tables", "TNCG \"" + as_text(row.at("TNCG")) + "\" for group \"" +
                                   as_text(row.at("GRUPO")) + "\"");
        }
        // A non-number unplaced fails even when the sum is 0.
        if (!out_.at("unplaced").is_number() || as_int(out_.at("unplaced")) != unplaced)
            fail("counts", "unplaced is " + out_.at("unplaced").dump() + ", tipos holds " +
                               std::to_string(unplaced) + " students without a group");
        // A non-null cannot_place counts as a report. In mode "uno" students may stay unplaced
        // without one.
        const bool reported = !out_.at("cannot_place").is_null();
        if (reported && unplaced == 0)
            fail("counts", "a block was reported as not placed but every student is placed");
        if (!reported && as_text(in_.at("mode")) != "uno" && unplaced > 0)
            fail("counts", std::to_string(unplaced) + " students left without a group and no block reported");
    }

    // One counted subject cell of a tipgrup row. div and con are -1 when the cell has none, and n
    // is the row's NALUM.
    struct Slot {
        std::size_t row;
        std::string code;
        int div;
        int con;
        int group;
        int n;
    };

    // Students of one class summed over the rows using it, with the groups and connections it
    // appears in; a connection of -1 stands for none.
    struct Class {
        const Subject* subject = nullptr;
        bool has_div = false;
        int total = 0;
        std::set<int> groups;
        std::set<int> cons;
    };

    // A division is named by its letter, and a class without a division by its group number.
    static std::string class_name(const Slot& s, const std::string& dalpha)
    {
        if (s.div >= 0)
            return s.code + " division " + dalpha.substr(static_cast<std::size_t>(s.div), 1);
        return s.code + " of group " + std::to_string(s.group);
    }

    // The first pass decodes each tipgrup row. A row with a bad group is skipped whole, so its
    // students count towards no group total. ASIG, DIV and CON must each hold at least 20 cells,
    // or at throws and the check ends as "format".
    void check_placements()
    {
        const json& tipgrup = out_.at("tipgrup");
        std::vector<Slot> slots;  // counted subjects of placed rows
        std::map<int, int> group_total;
        std::map<std::string, std::set<int>> divisions_used;  // every subject
        std::map<int, std::set<std::string>> con_users;  // connection -> the blocks or uncounted subjects using it

        for (std::size_t r = 0; r < tipgrup.size(); ++r) {
            const json& row = tipgrup[r];
            bool bad = false;
            int g = decode(galpha_, row.at("GRUPO"), bad);
            if (bad || g < 0 || g >= ngrup_) {
                fail("codes", "tipgrup row " + std::to_string(r) + " has group \"" + as_text(row.at("GRUPO")) + "\"");
                continue;
            }
            int n = as_int(row.at("NALUM"));
            group_total[g] += n;
            for (std::size_t k = 0; k < 20; ++k) {
                std::string code = as_text(row.at("ASIG")[k]);
                bool bad_div = false, bad_con = false;
                int div = decode(dalpha_, row.at("DIV")[k], bad_div);
                int con = decode(calpha_, row.at("CON")[k], bad_con);
                if (bad_div || bad_con)
                    fail("codes", "tipgrup row " + std::to_string(r) + " slot " + std::to_string(k + 1) +
                                      " has a code outside the alphabet");
                if (code.empty()) {
                    if (div >= 0 || con >= 0)
                        fail("codes", "tipgrup row " + std::to_string(r) + " has a division or connection in empty slot " +
                                          std::to_string(k + 1));
                    continue;
                }
                if (div >= 0)
                    divisions_used[code].insert(div);
                const bool counted = is_counted(code);
                // A counted subject is recorded by its block, so several subjects of one block may
                // share a connection, while an uncounted subject is recorded by its code.
                if (con >= 0)
                    con_users[con].insert(counted ? "block " + std::to_string(subjects_.at(code).blopt)
                                                  : "uncounted " + code);
                if (counted)
                    slots.push_back({r, code, div, con, g, n});
            }
        }

        // "Separar opciones": option letters A to J never share a group
        // (unless the kept students of a regeneration already mix them).
        if (as_bool(in_.at("options").value("separate_options", json(false)))) {
            // Only first bytes A to J count. A group may show several letters only when they are
            // exactly the set its placed_rows already had, e.g. kept {A,B} with new {A,B} passes
            // and new {A,B,C} fails.
            auto letters_per_group = [&](const json& rows) {
                std::map<int, std::set<char>> letters;
                for (const auto& row : rows) {
                    bool bad = false;
                    int g = decode(galpha_, row.at("GRUPO"), bad);
                    std::string op = first_char(row.value("OPCION", json("")));
                    if (g >= 0 && !op.empty() && op[0] >= 'A' && op[0] <= 'J')
                        letters[g].insert(op[0]);
                }
                return letters;
            };
            auto before = letters_per_group(in_.at("placed_rows"));
            for (auto& [g, letters] : letters_per_group(tipgrup))
                if (letters.size() > 1 && letters != before[g])
                    fail("options", "group " + std::to_string(g) + " mixes " + std::to_string(letters.size()) +
                                        " option letters");
        }

        // Groups.
        std::map<int, int> fixed = fixed_per_group();
        for (auto& [g, total] : group_total) {
            // The cap is raised to the students already placed in the group, so kept students
            // above the cap are not blamed on the run.
            int cap = std::max(group_cap(g), fixed[g]);
            if (total > cap)
                fail("group cap", "group " + std::to_string(g) + " holds " + std::to_string(total) +
                                      " students, its cap is " + std::to_string(cap));
        }
        check_fixed_kept();

        // Division numbering: compact per subject, never more than NDIV.
        for (auto& [code, used] : divisions_used) {
            // used is a sorted set, so {0,1,3} fails when 3 meets the expected 2. The NDIV bound
            // applies to counted subjects only.
            int k = 0;
            for (int d : used)
                if (d != k++) {
                    fail("numbering", code + " divisions are not numbered from 0 without gaps");
                    break;
                }
            auto it = subjects_.find(code);
            if (it != subjects_.end() && it->second.counted && static_cast<int>(used.size()) > it->second.ndiv)
                fail("numbering", code + " has " + std::to_string(used.size()) + " divisions, NDIV " +
                                      std::to_string(it->second.ndiv));
        }
        // Connection numbers: one number, one set of cells of one block.
        for (auto& [con, users] : con_users) {
            // {"block 1","block 2"} fails, and so does {"block 1","uncounted X"}; two uncounted
            // subjects on one number pass.
            int blocks = 0, others = 0;
            for (const auto& u : users)
                (u.rfind("block ", 0) == 0 ? blocks : others) += 1;
            if (blocks > 1 || (blocks == 1 && others > 0))
                fail("numbering", "connection " + calpha_.substr(static_cast<std::size_t>(con), 1) +
                                      " joins cells of different blocks or subjects");
        }

        // No placed rows in the input marks a full run; several rules below are only checked then.
        const bool full_run = in_.at("placed_rows").empty();

        // Classes: a division (letter kept) or a group's own class (letter dropped).
        std::map<std::string, Class> classes;
        std::vector<std::string> slot_class(slots.size());
        for (std::size_t i = 0; i < slots.size(); ++i) {
            const Slot& s = slots[i];
            // Classes with a division are shared across groups as code#div, and a class without
            // one is per group as code@group.
            std::string key = s.div >= 0 ? s.code + "#" + std::to_string(s.div) : s.code + "@" + std::to_string(s.group);
            slot_class[i] = key;
            Class& c = classes[key];
            c.subject = &subjects_.at(s.code);
            c.has_div = s.div >= 0;
            c.total += s.n;
            c.groups.insert(s.group);
            c.cons.insert(s.con);
        }
        std::map<std::string, std::string> name_of;
        for (std::size_t i = 0; i < slots.size(); ++i)
            name_of[slot_class[i]] = class_name(slots[i], dalpha_);

        for (auto& [key, c] : classes) {
            const std::string& name = name_of[key];
            if (c.cons.size() > 1)
                fail("connection", name + " runs in " + std::to_string(c.cons.size()) + " connections");
            // A lettered class in several groups that runs without a connection in any of them has
            // no common time to meet.
            if (c.has_div && c.groups.size() > 1 && c.cons.count(-1))
                fail("numbering", name + " is shared by groups but has no connection number");
            // A group's classes of a subject that run alone lose both their
            // letters and their numbers when saved, and after a regeneration a
            // new class beside a kept class without letter loses its letter
            // too: the rows cannot tell one such class from several, so their
            // sizes cannot be checked.
            if (!c.has_div && (c.cons.count(-1) || !full_run))
                continue;
            // The cap is the largest division_cap among the class's groups, so one group without
            // an own limit lifts the cap for all.
            int cap = 0;
            for (int g : c.groups)
                cap = std::max(cap, division_cap(*c.subject, g));
            if (c.total > cap)
                fail("division cap", name + " holds " + std::to_string(c.total) + " students, its cap is " +
                                         std::to_string(cap));
        }

        // One student, one subject of a block per connection.
        std::map<std::size_t, std::vector<std::size_t>> by_row;
        // Each pair of counted cells in one row: the same connection and the same block means one
        // student takes two subjects at once.
        for (std::size_t i = 0; i < slots.size(); ++i)
            by_row[slots[i].row].push_back(i);
        for (auto& [r, list] : by_row)
            for (std::size_t x = 0; x < list.size(); ++x)
                for (std::size_t y = x + 1; y < list.size(); ++y) {
                    const Slot& a = slots[list[x]];
                    const Slot& b = slots[list[y]];
                    if (a.con >= 0 && a.con == b.con && subjects_.at(a.code).blopt == subjects_.at(b.code).blopt)
                        fail("block", "tipgrup row " + std::to_string(r) + " takes " + a.code + " and " + b.code +
                                          " in one connection");
                }

        // Teachers: the divisions of a subject that run at the same time.
        std::map<std::pair<int, std::string>, std::set<std::string>> at_once;
        // Per connection and subject, the distinct classes running then; cells without a
        // connection are not counted against NPROF.
        for (std::size_t i = 0; i < slots.size(); ++i)
            if (slots[i].con >= 0)
                at_once[{slots[i].con, slots[i].code}].insert(slot_class[i]);
        for (auto& [k, set] : at_once) {
            const Subject& s = subjects_.at(k.second);
            if (static_cast<int>(set.size()) > s.nprof)
                fail("nprof", k.second + " runs " + std::to_string(set.size()) + " divisions in connection " +
                                  calpha_.substr(static_cast<std::size_t>(k.first), 1) + ", NPROF " +
                                  std::to_string(s.nprof));
        }

        // A group attends a block in at most NASALUM connections. Only after a
        // full run: a regeneration numbers the kept connections of a block
        // one after another over all groups, and a group whose numbers fall
        // at or above NASALUM gets its new students in further connections.
        std::map<std::pair<int, int>, std::set<std::string>> times;  // (group, block) -> time slots
        // A block's NASALUM is the largest among its subjects. A class without a connection counts
        // as a time of its own, keyed by its class.
        std::map<int, int> block_nasalum;
        for (std::size_t i = 0; i < slots.size(); ++i) {
            const Subject& s = subjects_.at(slots[i].code);
            block_nasalum[s.blopt] = std::max(block_nasalum[s.blopt], s.nasalum);
            times[{slots[i].group, s.blopt}].insert(slots[i].con >= 0 ? "c" + std::to_string(slots[i].con)
                                                                     : "lone " + slot_class[i]);
        }
        for (auto& [k, set] : times)
            if (full_run && static_cast<int>(set.size()) > block_nasalum[k.second])
                fail("connections", "group " + std::to_string(k.first) + " attends block " +
                                        std::to_string(k.second) + " in " + std::to_string(set.size()) +
                                        " connections, NASALUM " + std::to_string(block_nasalum[k.second]));

        // A division letter is left out only where it tells nothing apart: no
        // other class of the subject in the group at another time, and no
        // lettered class of the subject at the same time.
        if (full_run) {
            // For each undivided cell, any other row with the same subject in the same group at
            // another time, or a lettered class in the same connection, fails; the first offender
            // per cell is reported.
            for (std::size_t i = 0; i < slots.size(); ++i) {
                const Slot& a = slots[i];
                if (a.div >= 0)
                    continue;
                for (std::size_t j = 0; j < slots.size(); ++j) {
                    const Slot& b = slots[j];
                    if (j == i || b.code != a.code || b.row == a.row)
                        continue;
                    if ((b.group == a.group && b.con != a.con) || (a.con >= 0 && b.con == a.con && b.div >= 0)) {
                        fail("division letter", "tipgrup row " + std::to_string(a.row) + " has " + a.code +
                                                    " without a division beside row " + std::to_string(b.row));
                        break;
                    }
                }
            }
        }
    }

    // Students placed before a regeneration, per group.
    std::map<int, int> fixed_per_group() const
    {
        // Rows whose group decodes outside 0 to NGRUP-1 are left out.
        std::map<int, int> fixed;
        for (const auto& row : in_.at("placed_rows")) {
            bool bad = false;
            int g = decode(galpha_, row.at("GRUPO"), bad);
            if (g >= 0 && g < ngrup_)
                fixed[g] += students_of_row(row);
        }
        return fixed;
    }

    // A regeneration never moves a placed student.
    void check_fixed_kept()
    {
        // Keyed by group and kind of student. Fewer afterwards fails, while more is allowed
        // because new students may join the group. Output rows with undecodable groups fall under
        // -1 and never match a kept key.
        std::map<std::pair<int, Signature>, int> before, after;
        for (const auto& row : in_.at("placed_rows")) {
            bool bad = false;
            int g = decode(galpha_, row.at("GRUPO"), bad);
            if (g >= 0 && g < ngrup_)
                before[{g, signature(row)}] += students_of_row(row);
        }
        for (const auto& row : out_.at("tipgrup")) {
            bool bad = false;
            int g = decode(galpha_, row.at("GRUPO"), bad);
            after[{g, signature(row)}] += as_int(row.at("NALUM"));
        }
        for (auto& [k, n] : before)
            if (after[k] < n)
                fail("fixed", describe(k.second) + " had " + std::to_string(n) + " in group " +
                                  std::to_string(k.first) + ", " + std::to_string(after[k]) + " after the run");
    }
};

}  // namespace

// An empty vector means the output broke no rule; each entry is "tag: text".
std::vector<std::string> check_result(const nlohmann::json& input, const nlohmann::json& output)
{
    return Checker(input, output).run();
}

}  // namespace orgtest
