/*
 * Turns the organiser's JSON input into an org::Input and its Output back into JSON. readInput
 * reads a fixed set of keys through small readers. Those readers treat a missing or null key as
 * empty, zero or false, and pass over values of the wrong shape. Only two cases throw InputError:
 * text the Windows-1252 code page cannot hold, and logical fields that are not JSON booleans.
 * Strings are trimmed of trailing blanks before that check. writeOutput emits its keys in a fixed
 * order through ordered_json, writing null where an optional text is absent.
 */
#include "json_io.hpp"

#include <string>

#include "text/text.hpp"

namespace org = tarvel::organiser;
using nlohmann::json;

namespace {

// The tables give text fields without their trailing blanks; a code kept as
// "BIO " would match no subject and its students would drop out of the answer.
std::string withoutTrailingBlanks(std::string s)
{
    // For an empty or all-blank string, find_last_not_of gives npos, and npos + 1 wraps to 0, so
    // the whole string is erased: "   " becomes "" and "BIO " becomes "BIO".
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// A text the tables could not hold is refused: the engine would store "?"
// in its place, and the answer would not be the program's.
std::string storable(std::string s, const char* key)
{
    // The message shows the first character that cannot be stored, rebuilt as text by appendChar.
    if (const auto bad = tarvel::text::firstUnrepresentable(s)) {
        std::string shown;
        tarvel::text::appendChar(shown, *bad);
        throw org::json_io::InputError(std::string(key) + " \"" + s + "\": the character \"" + shown +
                                       "\" has no place in the tables' code page (Windows-1252)");
    }
    return s;
}

// A non-string value is returned as its JSON text (the number 12 gives "12") with no trimming or
// code-page check.
std::string textField(const json& j, const char* key)
{
    auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return {};
    if (it->is_string())
        return storable(withoutTrailingBlanks(it->get<std::string>()), key);
    return it->dump();
}

// A fractional number is converted to int (2.7 gives 2), true gives 1, and a string goes through
// stoi. So "12abc" gives 12, while "abc" or an out-of-range text gives 0.
int number(const json& j, const char* key)
{
    auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return 0;
    if (it->is_number())
        return it->get<int>();
    if (it->is_boolean())
        return it->get<bool>() ? 1 : 0;
    if (it->is_string()) {
        try {
            return std::stoi(it->get<std::string>());
        } catch (...) {
            return 0;
        }
    }
    return 0;
}

// Lenient reading: booleans, nonzero numbers and the texts "T", "t", "Y", "y", "1" and "true"
// count as true; any other text, such as "TRUE" or "S", counts as false.
bool flag(const json& j, const char* key)
{
    auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return false;
    if (it->is_boolean())
        return it->get<bool>();
    if (it->is_number())
        return it->get<double>() != 0;
    if (it->is_string()) {
        std::string s = it->get<std::string>();
        return s == "T" || s == "t" || s == "Y" || s == "y" || s == "1" || s == "true";
    }
    return false;
}

// A logical field of the tables: true or false, absent as false. Text such as
// "N" is refused rather than guessed at, since reading it wrongly would put
// repeaters and others into one type.
bool logical(const json& j, const char* key, const char* table, std::size_t row)
{
    auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return false;
    // The row in the message is 1-based: index 0 is reported as "row 1".
    if (!it->is_boolean())
        throw org::json_io::InputError(std::string(key) + " of row " + std::to_string(row + 1) + " of " + table +
                                  " is not true or false: " + it->dump());
    return it->get<bool>();
}

// Fills at most N slots. Elements past N are dropped, slots past the array's end keep the values
// they had, and non-string elements become empty.
template <std::size_t N>
void texts(const json& j, const char* key, std::array<std::string, N>& out)
{
    auto it = j.find(key);
    if (it == j.end() || !it->is_array())
        return;
    for (std::size_t i = 0; i < N && i < it->size(); ++i)
        out[i] = (*it)[i].is_string() ? storable(withoutTrailingBlanks((*it)[i].get<std::string>()), key)
                                      : std::string();
}

// Works like texts, but a non-number element becomes 0.
template <std::size_t N>
void numbers(const json& j, const char* key, std::array<int, N>& out)
{
    auto it = j.find(key);
    if (it == j.end() || !it->is_array())
        return;
    for (std::size_t i = 0; i < N && i < it->size(); ++i)
        out[i] = (*it)[i].is_number() ? (*it)[i].get<int>() : 0;
}

// Keeps one entry per element, with non-strings as empty strings, so the list has the array's
// length.
std::vector<std::string> codeList(const json& j, const char* key)
{
    std::vector<std::string> out;
    auto it = j.find(key);
    if (it == j.end() || !it->is_array())
        return out;
    for (const auto& v : *it)
        out.push_back(v.is_string() ? storable(withoutTrailingBlanks(v.get<std::string>()), key) : std::string());
    return out;
}

// Returns a reference to a static empty array when the key is missing or not an array, so callers
// can loop without checks and the reference outlives the call.
const json& arrayOrEmpty(const json& j, const char* key)
{
    static const json empty = json::array();
    auto it = j.find(key);
    return it != j.end() && it->is_array() ? *it : empty;
}

// Only the codes 0, 1 and 2 are recognised; any other number, or a non-number, gives the fallback.
org::Alphabet alphabetItem(const json& options, const char* key, org::Alphabet fallback)
{
    auto it = options.find(key);
    if (it == options.end() || !it->is_number())
        return fallback;
    switch (it->get<int>()) {
    case 0: return org::Alphabet::UpperFirst;
    case 1: return org::Alphabet::DigitsFirst;
    case 2: return org::Alphabet::LowerFirst;
    default: return fallback;
    }
}

} // namespace

namespace tarvel::organiser::json_io {

Input readInput(const json& j)
{
    org::Input in;
    for (const auto& r : arrayOrEmpty(j, "subject_names"))
        in.subjectNames.push_back({textField(r, "ABREV"), textField(r, "NOMBRE")});
    // When "course" is missing or not an object, in.course stays as Input leaves it.
    if (auto it = j.find("course"); it != j.end() && it->is_object()) {
        org::CourseRow c;
        c.abrev = textField(*it, "ABREV");
        c.ngrup = number(*it, "NGRUP");
        c.maxalum = number(*it, "MAXALUM");
        numbers(*it, "NMAXAL", c.nmaxal);
        in.course = c;
    }
    for (const auto& r : arrayOrEmpty(j, "course_subjects")) {
        org::CourseSubjectRow s;
        s.asig = textField(r, "ASIG");
        s.ndiv = number(r, "NDIV");
        s.maxalum = number(r, "MAXALUM");
        s.nprof = number(r, "NPROF");
        s.blopt = number(r, "BLOPT");
        s.nasalum = number(r, "NASALUM");
        numbers(r, "NMAXAL", s.nmaxal);
        in.courseSubjects.push_back(s);
    }
    const json& placedRows = arrayOrEmpty(j, "placed_rows");
    // Walks by index so that a bad REPITE can name its row.
    for (std::size_t row = 0; row < placedRows.size(); ++row) {
        const json& r = placedRows[row];
        org::PlacedRow p;
        p.nalum = number(r, "NALUM");
        p.grupo = textField(r, "GRUPO");
        p.opcion = textField(r, "OPCION");
        p.repite = logical(r, "REPITE", "placed_rows", row);
        texts(r, "ASIG", p.asig);
        texts(r, "DIV", p.div);
        texts(r, "CON", p.con);
        in.placedRows.push_back(p);
    }
    const json& typeRows = arrayOrEmpty(j, "type_rows");
    for (std::size_t row = 0; row < typeRows.size(); ++row) {
        const json& r = typeRows[row];
        org::TypeRow t;
        t.nalum = number(r, "NALUM");
        // SELEC is read leniently with flag, while REPITE is read strictly with logical.
        t.selec = flag(r, "SELEC");
        t.opcion = textField(r, "OPCION");
        t.repite = logical(r, "REPITE", "type_rows", row);
        texts(r, "ASIG", t.asig);
        in.typeRows.push_back(t);
    }
    in.countedOptionalSubjects = codeList(j, "counted_optional_subjects");
    in.nonCommonSubjects = codeList(j, "non_common_subjects");
    if (auto it = j.find("options"); it != j.end() && it->is_object()) {
        in.options.tryOptimal = flag(*it, "try_optimal");
        in.options.separateOptions = flag(*it, "separate_options");
        // These fallbacks apply only when "options" is present but lacks the item: capitals for
        // groups, lower case for divisions and connections. Without "options", Input's own values
        // stay.
        in.options.groupAlphabet = alphabetItem(*it, "group_alphabet", org::Alphabet::UpperFirst);
        in.options.divisionAlphabet = alphabetItem(*it, "division_alphabet", org::Alphabet::LowerFirst);
        in.options.connectionAlphabet =
            alphabetItem(*it, "connection_alphabet", org::Alphabet::LowerFirst);
    }
    std::string mode = textField(j, "mode");
    in.mode = mode == "todos"   ? org::Mode::Todos
              : mode == "nocol" ? org::Mode::NoCol
              : mode == "uno"   ? org::Mode::Uno
                                : org::Mode::None;
    in.hasGroupTypes = flag(j, "has_group_types");
    return in;
}

// The answer keeps its fields in the documented order, not sorted by name.
using ordered = nlohmann::ordered_json;

template <std::size_t N>
ordered textArray(const std::array<std::string, N>& a)
{
    // Every slot is written, empty ones included, so each array in the answer has N elements.
    ordered out = ordered::array();
    for (const auto& s : a)
        out.push_back(s);
    return out;
}

ordered writeOutput(const Output& o)
{
    ordered j;
    j["message"] = o.message ? ordered(*o.message) : ordered(nullptr);
    j["ran"] = o.ran;
    // Starts as an empty array, so "tipos" appears even when there are no rows; the same holds for
    // "tipgrup".
    j["tipos"] = ordered::array();
    for (const auto& t : o.tipos)
        j["tipos"].push_back(
            {{"NALUM", t.nalum}, {"OPCION", t.opcion}, {"REPITE", t.repite}, {"ASIG", textArray(t.asig)}});
    j["tipgrup"] = ordered::array();
    for (const auto& t : o.tipgrup)
        j["tipgrup"].push_back({{"NALUM", t.nalum},
                                {"GRUPO", t.grupo},
                                {"TNCG", t.tncg},
                                {"OPCION", t.opcion},
                                {"REPITE", t.repite},
                                {"ASIG", textArray(t.asig)},
                                {"DIV", textArray(t.div)},
                                {"CON", textArray(t.con)}});
    // Each optional text is written as null when absent, so the answer always carries these keys.
    j["status_text"] = o.statusText ? ordered(*o.statusText) : ordered(nullptr);
    j["unplaced"] = o.unplaced ? ordered(*o.unplaced) : ordered(nullptr);
    j["cannot_place"] = o.cannotPlace ? ordered(*o.cannotPlace) : ordered(nullptr);
    return j;
}

} // namespace tarvel::organiser::json_io
