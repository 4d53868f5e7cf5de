// The automatic organiser: places the students of one course into groups,
// divisions and connections. Plain C++, no tables: the caller hands over the
// rows read from the data folder and writes the returned rows back.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::organiser {

constexpr int kSlots = 20;       // ASIG1..ASIG20 of a student, type or placed type
constexpr int kGroupLimits = 30; // NMAXAL1..NMAXAL30

// Texts are given as the tables give them: trailing blanks removed, cut to the
// field widths.
struct SubjectNameRow {
    std::string abrev;
    std::string nombre;
};

struct CourseRow {
    std::string abrev;
    int ngrup = 0;
    int maxalum = 0;
    std::array<int, kGroupLimits> nmaxal{};
};

struct CourseSubjectRow {
    std::string asig;
    int ndiv = 0;
    int maxalum = 0;
    int nprof = 0;
    int blopt = 0;
    int nasalum = 0;
    std::array<int, kGroupLimits> nmaxal{};
};

// One tipgrup2 row of the course (NALUM not 0).
struct PlacedRow {
    int nalum = 0;
    std::string grupo;
    std::string opcion;
    bool repite = false;
    std::array<std::string, kSlots> asig{};
    std::array<std::string, kSlots> div{};
    std::array<std::string, kSlots> con{};
};

// One tipos2 row of the course (NALUM not 0).
struct TypeRow {
    int nalum = 0;
    bool selec = false;
    std::string opcion;
    bool repite = false;
    std::array<std::string, kSlots> asig{};
};

// The three numbering alphabets, as the items of the numbering radio groups.
enum class Alphabet { UpperFirst = 0, DigitsFirst = 1, LowerFirst = 2 };

struct Options {
    bool tryOptimal = false;      // "Intentar números óptimos"
    bool separateOptions = false; // "Separar opciones"
    Alphabet groupAlphabet = Alphabet::UpperFirst;
    Alphabet divisionAlphabet = Alphabet::LowerFirst;
    Alphabet connectionAlphabet = Alphabet::LowerFirst;
};

// The run button pressed in the organiser window; None when it was closed
// without a run.
enum class Mode { None, Todos, NoCol, Uno };

struct Input {
    std::vector<SubjectNameRow> subjectNames;     // nomasg, ABREV order
    std::optional<CourseRow> course;              // none when no course has the key
    std::vector<CourseSubjectRow> courseSubjects; // asigcur of the course
    std::vector<PlacedRow> placedRows;            // tipgrup2 of the course
    std::vector<TypeRow> typeRows;                // tipos2 of the course
    std::vector<std::string> countedOptionalSubjects;
    std::vector<std::string> nonCommonSubjects;
    Options options;
    Mode mode = Mode::None;
    bool hasGroupTypes = false; // the types screen's group types table holds rows
};

// A row written to tipos (N and TNC are the caller's).
struct SavedType {
    int nalum = 0;
    std::string opcion;
    bool repite = false;
    std::array<std::string, kSlots> asig{};
};

// A row written to tipgrup; tncg is the part after the course key.
struct SavedGroupType {
    int nalum = 0;
    std::string grupo;
    std::string tncg;
    std::string opcion;
    bool repite = false;
    std::array<std::string, kSlots> asig{};
    std::array<std::string, kSlots> div{};
    std::array<std::string, kSlots> con{};
};

struct Output {
    std::optional<std::string> message; // first message box text
    bool ran = false;                   // a run was made and its result saved
    std::vector<SavedType> tipos;       // in the order written
    std::vector<SavedGroupType> tipgrup;
    std::optional<std::string> statusText; // final status text; "" without a run
    std::optional<int> unplaced;           // students without a group at the end
    std::optional<std::string> cannotPlace;
    int totalStudents = 0; // students loaded (the window's "Total:")
};

// What the organiser window gives the engine. Every hook has a do-nothing
// default so that a caller overrides only what it shows.
class Callbacks {
public:
    virtual ~Callbacks() = default;
    // A message box titled "Atención" (refusals and questions of the run).
    virtual void message(const std::string& text) { (void)text; }
    // The main window's out-of-memory message: "MEMORIA INSUFICIENTE " + tag.
    virtual void outOfMemory(const std::string& placeTag) { (void)placeTag; }
    // The big status text of the window.
    virtual void statusText(const std::string& text) { (void)text; }
    // The counters "Actual:" and "Sin colocar:".
    virtual void counters(int current, int unplaced) { (void)current, (void)unplaced; }
    // Called very often during a search: keep it cheap (throttle repaints and
    // message processing on the caller's side).
    virtual void refresh(int memoryBudget) { (void)memoryBudget; }
    // Asked right after every refresh: true when "&Parar" or "&Salir" was
    // pressed. Once it has answered true it is not asked again.
    virtual bool stopRequested() { return false; }
    // Lets tests make the allocation of one place tag fail.
    virtual bool failAllocation(std::string_view placeTag) { (void)placeTag; return false; }
};

// Loads the rows, makes the checks of the organiser's entry, runs the chosen
// mode and returns the rows to write into tipos and tipgrup for the course.
// With Mode::None it only makes the checks (and the counts of the window).
Output runOrganizer(const Input& input, Callbacks& callbacks);

// The numbering alphabets: code of an index (empty for none or an index the
// alphabet lacks) and index of a code (-1 for none).
std::string codeOfIndex(Alphabet alphabet, int index);
int indexOfCode(Alphabet alphabet, std::string_view code);

} // namespace tarvel::organiser
