// The organiser's engine: the fixed arrays of one course, the working arrays of
// a run, the placement search and the rebuilding of the types for saving.
// Internal to the library; tests include it to check single steps.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "organiser/organiser.hpp"

namespace tarvel::organiser::detail {

// Course and subject codes are compared as 4-byte keys (a shorter code is
// followed by zero bytes). The engine works on Windows-1252 bytes, as the
// tables hold them, so that a code of 4 characters with accents ("ÉTIC") is
// 4 bytes; the organiser's input and output stay UTF-8, converted here.
using Code = std::array<char, 4>;
Code makeCode(std::string_view utf8);
std::string codeText(const Code& code);
// An option letter: the first character of the text in Windows-1252, 0 for none.
unsigned char makeOption(std::string_view utf8);
std::string optionText(unsigned char option);
inline bool codeEmpty(const Code& code) { return code[0] == '\0'; }
// The four bytes of a code as one number.
inline std::uint32_t codeKey(const Code& code)
{
    std::uint32_t key;
    std::memcpy(&key, code.data(), sizeof key);
    return key;
}
// The same as ==, as one 4-byte comparison: the searches through the course's
// subjects and types compare codes millions of times.
inline bool sameCode(const Code& a, const Code& b) { return codeKey(a) == codeKey(b); }

// Capacities of the fixed arrays: limits the data of a course must respect.
constexpr int kSubjectNameCapacity = 400;
constexpr int kCourseCapacity = 10;
constexpr int kCourseSubjectCapacity = 100;
constexpr int kTypeCapacity = 600;
constexpr int kStudentRowCapacity = 600;

// Beyond these the codes of the alphabets (62 characters) or the division
// renumbering table (50 entries) would not reach; such courses are refused.
constexpr int kMaxGroups = 50;
constexpr int kMaxDivisions = 50;
// The permutation count of one block works in 32-bit integers.
constexpr int kMaxBlockEntries = 12;

constexpr int kNodeArrayMax = 201; // a node array: up to 200 nodes and the sentinel
constexpr int kCandidates = 200;
constexpr int kConnectionMark = 100;
constexpr int kMemoryBudgetStart = 1048576;
constexpr int kStudentsMemoryFailed = -111;

// A vector whose every index is checked: the fixed arrays are never written
// outside their capacity, whatever the data.
template <class T>
class Checked {
public:
    void assign(std::size_t n, const T& value) { v_.assign(n, value); }
    // Grows to n records, the new ones as value; its room grows by doubling
    // but never past most records.
    void grow(std::size_t n, const T& value, std::size_t most)
    {
        if (n > v_.capacity())
            v_.reserve(std::max(n, std::min(2 * v_.size(), most)));
        v_.resize(n, value);
    }
    // Room for n records, none made yet; append fills them, never past n.
    void reserve(std::size_t n)
    {
        v_.clear();
        v_.reserve(n);
    }
    void append(const T& value)
    {
        if (v_.size() >= v_.capacity())
            throw std::out_of_range("organiser: record past an array's room");
        v_.push_back(value);
    }
    void clear() { v_.clear(); v_.shrink_to_fit(); }
    bool empty() const { return v_.empty(); }
    int size() const { return static_cast<int>(v_.size()); }
    // A negative index wraps to a huge one: one comparison checks both ends.
    T& operator[](int i)
    {
        if (static_cast<std::size_t>(i) >= v_.size())
            throw std::out_of_range("organiser: index outside an array");
        return v_[static_cast<std::size_t>(i)];
    }
    const T& operator[](int i) const
    {
        if (static_cast<std::size_t>(i) >= v_.size())
            throw std::out_of_range("organiser: index outside an array");
        return v_[static_cast<std::size_t>(i)];
    }
    // For owners that check their own indexes against the size they gave
    // (SubjectWork's grids), and for whole-array walks.
    T* data() { return v_.data(); }
    const T* data() const { return v_.data(); }
    auto begin() { return v_.begin(); }
    auto end() { return v_.end(); }
    auto begin() const { return v_.begin(); }
    auto end() const { return v_.end(); }

private:
    std::vector<T> v_;
};

struct SubjectNameRecord {
    std::string nombre; // at most 30 characters
    Code abrev{};
};

struct CourseRecord {
    Code abrev{};
    int ngrup = 0;
    int maxalum = 0;
    std::array<int, kGroupLimits> nmaxal{};
};

struct CourseSubjectRecord {
    Code course{};
    Code asig{};
    int ndiv = 0;
    int maxalum = 0;
    int nprof = 0;
    int blopt = 0;
    int nasalum = 0;
    std::array<int, kGroupLimits> nmaxal{};
};

struct Slot {
    Code code{};
    int division = -1;
    int connection = -1;
};

struct TypeRecord {
    int id = -1;
    int nalum = 0;
    Code course{};
    int group = -1;
    unsigned char opcion = 0;
    unsigned char repite = 0;
    unsigned char selec = 0;
    std::array<Slot, kSlots> slots{};
};

// Cells, connections and marks of one subject: (NDIV + 1) rows of NGRUP, the
// last row counting the group's students of the subject without a division.
struct SubjectWork {
    int course = -1;
    int ndiv = 0;
    int ngrup = 0;
    int openDivisions = 0;
    int takers = 0;
    int ideal = 0;
    int nextInBlock = -1;
    int teachersNeeded = 0;
    int firstRowKey = 0; // where its division rows start among all subjects' rows
    bool hasRows = false;
    Checked<int> cells;
    Checked<int> divisionTotals;
    Checked<int> committed;
    Checked<int> working;
    Checked<int> marks;
    // Per group: how many rows hold students of the group, kept with the
    // cells (addToCell) so that "does the group take this subject" is one
    // look-up.
    Checked<int> rowsHeld;

    int rows() const { return hasRows ? ndiv + 1 : 0; }
    // The grids hold (NDIV + 1) x NGRUP values once hasRows is set, and none
    // before: a cell inside both bounds is inside the grids, so the grids'
    // own check is not repeated on every access of the search.
    int index(int d, int g) const
    {
        if (!hasRows || d < 0 || d > ndiv || g < 0 || g >= ngrup)
            throw std::out_of_range("organiser: cell outside a subject");
        return d * ngrup + g;
    }
    int cell(int d, int g) const { return cells.data()[index(d, g)]; }
    // Every change of a cell goes through here (rowsHeld follows it).
    void addToCell(int d, int g, int n)
    {
        int& c = cells.data()[index(d, g)];
        const bool held = c > 0;
        c += n;
        if (held != (c > 0))
            rowsHeld[g] += c > 0 ? 1 : -1;
    }
    bool groupHolds(int g) { return hasRows && rowsHeld[g] > 0; }
    // The search writes the committed and working connections through
    // setCommitted and tryWorking (or calls forgetWorking after writing the
    // grids itself), so that what is known below stays true.
    int& committedAt(int d, int g) { return committed.data()[index(d, g)]; }
    int& workingAt(int d, int g) { return working.data()[index(d, g)]; }

    // Counts every change of the committed connections (setCommitted, or by
    // hand after writing the grid): what was worked out from them holds
    // while it stays the same.
    unsigned committedVersion = 0;
    // The distinct committed connections in the groups before usedGroup (up
    // to a count that is enough for the connection test), as of usedVersion.
    int usedGroup = -1;
    unsigned usedVersion = 0;
    std::vector<int> usedBefore;

    // How far the working connections are known to follow the committed
    // ones. workingExact: equal everywhere. Otherwise equal wherever a
    // committed connection is set, except perhaps in the cells listed in
    // unmerged (in any cell when allUnmerged). The search refreshes the
    // working connections before every placement trial; so a refresh looks
    // only at the cells that may differ.
    bool workingExact = false;
    bool allUnmerged = true;
    std::vector<int> unmerged;
    void noteUnmerged(int i)
    {
        if (allUnmerged)
            return;
        if (static_cast<int>(unmerged.size()) * 4 >= working.size()) {
            allUnmerged = true; // a walk over the grid costs little more
            unmerged.clear();
            return;
        }
        unmerged.push_back(i);
    }
    // After the grids were written other than through the two below.
    void forgetWorking()
    {
        workingExact = false;
        allUnmerged = true;
        unmerged.clear();
    }
    void setCommitted(int d, int g, int v)
    {
        ++committedVersion;
        const int i = index(d, g);
        committed.data()[i] = v;
        workingExact = false;
        if (v != -1)
            noteUnmerged(i);
    }
    void tryWorking(int d, int g, int k)
    {
        const int i = index(d, g);
        working.data()[i] = k;
        workingExact = false;
        noteUnmerged(i);
    }
    // working := committed wherever a committed connection is set.
    void mergeCommitted()
    {
        const int* from = committed.data();
        int* to = working.data();
        if (allUnmerged) {
            for (int x = 0, n = working.size(); x < n; ++x)
                if (from[x] != -1)
                    to[x] = from[x];
        } else {
            for (int x : unmerged)
                if (from[x] != -1)
                    to[x] = from[x];
        }
        allUnmerged = false;
        unmerged.clear();
    }
    // working := committed everywhere.
    void copyCommitted()
    {
        if (!workingExact)
            std::copy(committed.begin(), committed.end(), working.begin());
        workingExact = true;
        allUnmerged = false;
        unmerged.clear();
    }
    int& markAt(int d, int g) { return marks.data()[index(d, g)]; }
};

struct CourseWork {
    int ngrup = 0;
    Checked<int> groupTotals;
    Checked<std::array<int, 10>> optionCounts;
    int students = 0;
    int ideal = 0;
};

struct Entry {
    int subject = -1;
    int division = -1;
    int connection = -1;
};

struct StudentRecord {
    int key = -1;
    int sourceRow = 0;
    int count = 0;
    bool fixed = false;
    int course = -1;
    int group = -1;
    unsigned char opcion = 0;
    unsigned char repite = 0;
    unsigned char selec = 0;
    std::array<Entry, kSlots> entries{};
};

struct NodeEntry {
    int subject = -1;
    int newDivision = -1;
    int newConnection = -1;
    int formerDivision = -1;
    int formerConnection = -1;
};

struct NodeArray;

struct TreeNode {
    int key = -1; // -1 free, -2 the sentinel
    int count = 0;
    int course = -1;
    unsigned char opcion = 0;
    unsigned char repite = 0;
    int formerGroup = -1;
    int newGroup = -1;
    std::unique_ptr<NodeArray> children;
};

// One array of search-tree nodes; the entries of every node are kept together.
struct NodeArray {
    int width = 0; // entries per node
    std::vector<TreeNode> nodes;
    std::vector<NodeEntry> entries;
    // Nodes from this index on are as made (free, entries -1): a candidate
    // set fills the array from the front, so clearing it for the next set
    // only has to reach this far.
    int written = 0;

    int size() const { return static_cast<int>(nodes.size()); }
    TreeNode& node(int i)
    {
        if (i < 0 || i >= size())
            throw std::out_of_range("organiser: node outside its array");
        return nodes[static_cast<std::size_t>(i)];
    }
    NodeEntry& entry(int i, int e)
    {
        if (i < 0 || i >= size() || e < 0 || e >= width)
            throw std::out_of_range("organiser: node entry outside its array");
        return entries[static_cast<std::size_t>(i * width + e)];
    }
};

// Which of a numbered set of items were seen since the last clear; clearing
// them all takes a new stamp instead of a walk over the items.
class Visits {
public:
    void resize(std::size_t n)
    {
        stamps_.assign(n, 0u);
        current_ = 1;
    }
    void clear()
    {
        if (++current_ == 0) { // wrapped: no stale stamp may equal a new one
            std::fill(stamps_.begin(), stamps_.end(), 0u);
            current_ = 1;
        }
    }
    // True the first time item i is seen since the last clear.
    bool visit(std::size_t i)
    {
        unsigned& stamp = stamps_.at(i);
        if (stamp == current_)
            return false;
        stamp = current_;
        return true;
    }

private:
    std::vector<unsigned> stamps_;
    unsigned current_ = 1;
};

// Resume state of one displacement strategy.
struct StrategyState {
    int position = 0; // group, or course subject
    int type = 0;     // phase 1 only
    std::array<int, kSlots + 1> resumeDivisions{};
    std::array<int, kSlots + 1> resumePermutations{};
    bool returned = false; // the room test returned this candidate set once
    // The room test's part is as reset: phase 1 resets it after every type of
    // every group, and most of those leave it untouched.
    bool roomTestReset = false;

    void resetRoomTest()
    {
        if (roomTestReset)
            return;
        resumeDivisions.fill(-1);
        resumePermutations.fill(0);
        returned = false;
        roomTestReset = true;
    }
    // The room test found a placement: where it resumes changes.
    void roomTestReturned()
    {
        returned = true;
        roomTestReset = false;
    }
};

// The subjects a type or a student holds, for comparing two of them: subject
// is a course-subject index or a place in the counted list.
struct HeldSubject {
    int subject, division, connection;
};
struct HeldSubjects {
    std::array<HeldSubject, kSlots> items;
    int size = 0;
    void add(const HeldSubject& h) { items[static_cast<std::size_t>(size++)] = h; }
    const HeldSubject* begin() const { return items.data(); }
    const HeldSubject* end() const { return items.data() + size; }
};
// The same subjects on both sides, each (when withDivisions) with the same
// division and connection.
bool sameSubjects(const HeldSubjects& a, const HeldSubjects& b, bool withDivisions);

// Two records with the same course, group, option, repeat flag and slots (ids,
// counts and the selection aside): whatever compares records sees them as one.
bool sameRowData(const TypeRecord& a, const TypeRecord& b);

int factorial(int n);
void nthPermutation(int n, int p, int* out);

// The module's sort: the exact procedure decides the order among equal items.
template <class Compare, class Swap>
void shellSort(int n, Compare compare, Swap swap)
{
    for (int gap = n / 2; gap > 0; gap /= 2)
        for (int i = 0; i < n - gap; ++i)
            for (int j = i; j >= 0 && compare(j, j + gap) >= 1; j -= gap)
                swap(j, j + gap);
}

class Engine {
public:
    Engine(const Input& input, Callbacks& callbacks);

    // Lists of the types screen (membership without regard to letter case).
    // Asked for every slot of every row, about the few codes of one course:
    // each code's place in the list is found once and kept in a small hash
    // table (open addressing, at most half full).
    int counted(const Code& code) const
    {
        if (!countedPlaces.empty()) {
            const std::uint32_t key = codeKey(code);
            for (std::size_t i = countedSlot(key); countedPlaces[i].known; i = (i + 1) & (countedPlaces.size() - 1))
                if (countedPlaces[i].code == key)
                    return countedPlaces[i].place;
        }
        return countedFirstTime(code);
    }
    bool nonCommon(const Code& code) const;

    // Fixed arrays.
    int inputStudentRows() const; // one per student of the input's rows
    // The records of the student-row table: one per student (never more
    // than its capacity) and the two spare records.
    int studentRowRecords() const { return std::min(inputStudentRows(), kStudentRowCapacity) + 2; }
    bool allocFixedArrays();
    void freeFixedArrays();
    int findCourse(const Code& code) const;
    int findCourseSubject(const Code& course, const Code& subject) const;
    int countUsedTypes();
    int countStudentRecords();
    void buildTypeTable(bool strict);
    bool sameTypeRecord(const TypeRecord& type, const TypeRecord& row, bool strict) const;
    bool sameTypeHeader(const TypeRecord& type, const TypeRecord& row, bool strict) const;
    HeldSubjects countedSubjects(const TypeRecord& row) const;
    HeldSubjects typeSubjects(const TypeRecord& type) const;
    void resetTypeRecord(TypeRecord& r) const;
    void resetTypeRecords(Checked<TypeRecord>& table) const; // every record of the table
    // Room for types 0 .. records - 1 (at most the capacity) and the two
    // spare records; new records as reset.
    void growTypeTable(int records);

    // Loading; false after an allocation failure or a course beyond the
    // capacities (both reported).
    bool loadOrganizerData();

    // Working arrays.
    bool asignaClav();
    void freeWorkingArrays();
    int findStudentType(const StudentRecord& st);
    int matchTypeRecord(const TypeRecord& type, const StudentRecord& st);
    // The student's entries in the order of the type's slots (asignaClav).
    void orderEntriesAsType(StudentRecord& st, const TypeRecord& type) const;
    int courseStudentTotal(const Code& course) const;
    void computeTeachersNeeded();
    bool allocate(const char* tag, const std::function<void()>& make);

    // Preparation and tests.
    void clearCoursePlacements(const Code& course);
    bool prepareRegeneration(const Code& course);
    void renumberConnections();
    bool groupHasRoom(int course, int g, int c, int n);
    bool optionAllowed(int course, int g, unsigned char letter, bool separate, int c);
    bool divisionTakesGroup(int s, int d, int g, int a);
    bool groupKeepsDivision(int s, int d, int g, int b);
    bool divisionHasRoom(int s, int d, int g, int c, int n);
    bool blockRingAllows(int s, int d, int g, int a, int b, int c);
    bool connectionAllowed(int s, int d, int g, int k, int a, int b, int c);
    int commitConnection(NodeArray& arr, int node, const int* chosenDiv, const int* chosenCon, int s, int d,
                         int g, int k);
    bool sameBlockSameConnection(NodeArray& arr, int node, const int* chosenDiv, const int* chosenCon, int s,
                                 int k);
    bool ringPairCheck(int s, int d, int s2, int g, bool flag);
    bool propagateConnectionMark(int s, int d, int g, int k, int mark);

    // Search.
    void placeStudents(const Code& courseCode);
    int computeBlockSize(int current, int previous);
    void reportCannotPlace(int start);
    int searchPlacement(NodeArray& list, int a, int b, int c, int depth);
    int chooseStrategy(NodeArray& arr, int node, int a, int b, int c, int depth, NodeArray* temp, bool restart);
    int tryDirectPlacement(NodeArray& arr, int node, int a, int b, int c);
    int displaceOneType(NodeArray& arr, int node, int a, int b, int c, NodeArray& cands, bool restart);
    int displaceGroup(NodeArray& arr, int node, int a, int b, int c, NodeArray& cands, bool restart);
    int displaceBySubject(NodeArray& arr, int node, int a, int b, int c, NodeArray& cands, bool restart);
    int adoptPlacement(NodeArray& arr, int node, int group, const int* outDiv, const int* outCon, int nodes);
    int addCandidate(int student, NodeArray& cands, int n);
    bool tryPlacementInGroup(NodeArray& arr, int node, NodeArray& cands, int g, int course, StrategyState& st,
                             int* outDiv, int* outCon, int a, int b, int c);
    void resetCandidates(NodeArray& cands);

    std::unique_ptr<NodeArray> creaArbol(int n);
    void keepCandidateArray(std::unique_ptr<NodeArray> arr);
    void copyTreeNode(NodeArray& to, int ti, NodeArray& from, int fi);

    int findUnplacedStudent(NodeArray& arr, int node);
    void placeStudentByNode(NodeArray& arr, int node, int student, bool former);
    void placeNode(NodeArray& arr, int node, bool former = false);
    int findStudentAt(NodeArray& arr, int node, bool former);
    void unplaceStudent(NodeArray& arr, int node, int student, bool former);
    void unplaceNode(NodeArray& arr, int node, bool former);
    void unplaceTreeFromNew(NodeArray& arr);
    void placeTreeAtFormer(NodeArray& arr);
    void restoreChildren(NodeArray& arr);

    // Saving.
    void rebuildTypesFromStudents();
    void numberConnections();
    void writeResult(Output& out) const;

    // The window's side.
    void refreshWindow();
    void showPlacingProgress(int student, int count);
    void finishOrganizerRun();
    int unplacedCount() const;
    void memInsuf(const std::string& tag);
    void messageBox(const std::string& text);

    const Input& input;
    Callbacks& cb;

    // Fixed arrays and their counts.
    Checked<SubjectNameRecord> subjectNames;
    Checked<CourseRecord> courses;
    Checked<CourseSubjectRecord> courseSubjects;
    Checked<TypeRecord> types;
    Checked<TypeRecord> studentRows;
    int subjectNameCount = 0;
    int courseCount = 0;
    int courseSubjectCount = 0;
    int typeCount = 0;
    int studentRowCount = 0;
    int subjectSlotsInUse = 0;

    // Options and run state.
    bool tryOptimalSizes = false;
    bool separateOptions = false;
    Alphabet groupNumbering = Alphabet::UpperFirst;
    Alphabet divisionNumbering = Alphabet::LowerFirst;
    Alphabet connectionNumbering = Alphabet::LowerFirst;
    Mode organizerMode = Mode::None;
    int regeneratingRun = 0;
    int organizerStop = 0;
    int currentStudent = -1;
    int blockSize = 1000;
    int totalStudents = 0;
    int memoryBudget = kMemoryBudgetStart;
    bool stopSeen = false;
    bool memoryFailed = false;

    // Working arrays.
    bool workingBuilt = false;
    Checked<SubjectWork> subjectWork;
    Checked<CourseWork> courseWork;
    Checked<StudentRecord> students;
    int studentCount = 0;
    std::vector<char> sharedSubjects; // course subjects taken together by some student
    // Indexes of the students, kept so that the search looks only at the
    // students that can match instead of walking all of them. Each list is in
    // student order, so a walk over it meets the students in the order a walk
    // over the whole array would.
    std::vector<std::vector<int>> groupStudents; // per group index
    std::vector<int> keyFirst, keyEnd;           // per key + 1: the range holding that key
    std::vector<int> movableByKey;               // per key + 1: phase 1's count for one group

    // Displacement phase and resume state.
    int phase = 1;
    bool phaseRestart = true;
    StrategyState phase1, phase2, phase3;

    // What the window shows.
    std::optional<std::string> firstMessage;
    std::string status;
    std::optional<std::string> cannotPlace;

    void indexStudents();
    void setStudentGroup(int student, int g);
    void countMovableByKey(int g);
    // A key outside the counts is never passed over.
    int movableCount(int key) const
    {
        const auto k = static_cast<std::size_t>(key + 1);
        return key >= -1 && k < movableByKey.size() ? movableByKey[k] : 1;
    }

private:
    // The connections the rows of one subject run in (a row's is the first
    // working connection found in it): how many rows run in one, and how many
    // distinct values there are, counted exactly up to three; the values
    // themselves are kept for the first two.
    struct RowConnections {
        int rows = 0;
        int distinct = 0;
        std::array<int, 2> values{};
    };
    struct MarkCell {
        int s, d, g;
    };

    void clearRingMarks(int s);
    bool sharedPair(int s, int s2) const;
    int rowConnection(int s, int r);
    RowConnections rowConnections(int s);

    // The two lists in lower case, as codes; an entry that no code's text can
    // equal (longer than a code, or holding a zero byte) is kept empty.
    std::vector<std::optional<Code>> countedLower, nonCommonLower;
    struct CountedPlace {
        std::uint32_t code = 0; // the code's four bytes
        int place = -1;
        bool known = false;
    };
    mutable std::vector<CountedPlace> countedPlaces; // the answers of counted() so far
    mutable int countedKnown = 0;
    int countedFirstTime(const Code& code) const;
    std::size_t countedSlot(std::uint32_t key) const
    {
        key *= 2654435761u; // the high bits depend on all four bytes
        return (key ^ key >> 16) & (countedPlaces.size() - 1);
    }
    // Work lists and visits of propagateConnectionMark, kept between calls,
    // and the cells it marked (for commitConnection's count of rows).
    std::vector<MarkCell> rowTodo;
    std::vector<int> groupTodo;
    Visits groupVisits, rowVisits;
    std::vector<MarkCell> markedCells;
    // commitConnection: per course subject, its rows with a marked cell.
    Visits rowsCounted;
    std::vector<int> markedRows;
    std::vector<HeldSubjects> typeSubjectsCache; // while asignaClav gives the students their keys
    std::vector<std::unique_ptr<NodeArray>> spareArrays; // candidate arrays kept for reuse
};

// The group and division tests, here so that the search's loops over groups
// and divisions, which ask them for every division they try, inline them.

// Room for total students in a group or a division: never above its maximum
// or its own limit in group g (groups beyond the thirtieth have none), and
// without c not above the ideal size.
inline bool roomFor(int total, int maxalum, const std::array<int, kGroupLimits>& ownLimits, int g, int c, int ideal)
{
    int cap = maxalum;
    if (g < kGroupLimits) {
        int own = ownLimits[static_cast<std::size_t>(g)];
        if (own > 0 && own < cap)
            cap = own;
    }
    if (total > cap)
        return false;
    return c != 0 || total <= ideal;
}

inline bool Engine::groupHasRoom(int course, int g, int c, int n)
{
    const CourseRecord& cr = courses[course];
    CourseWork& cw = courseWork[course];
    return roomFor(cw.groupTotals[g] + n, cr.maxalum, cr.nmaxal, g, c, cw.ideal);
}

inline bool Engine::optionAllowed(int course, int g, unsigned char letter, bool separate, int c)
{
    if (!separate && c != 0)
        return true;
    if (letter < 'A' || letter > 'J')
        return true;
    const auto& counts = courseWork[course].optionCounts[g];
    if (counts[static_cast<std::size_t>(letter - 'A')] > 0)
        return true;
    for (int x : counts)
        if (x != 0)
            return false;
    return true;
}

inline bool Engine::divisionTakesGroup(int s, int d, int g, int a)
{
    SubjectWork& sw = subjectWork[s];
    return a != 0 || sw.divisionTotals[d] == 0 || sw.cell(d, g) > 0;
}

inline bool Engine::groupKeepsDivision(int s, int d, int g, int b)
{
    if (b != 0)
        return true;
    SubjectWork& sw = subjectWork[s];
    return sw.cell(d, g) > 0 || !sw.groupHolds(g);
}

inline bool Engine::divisionHasRoom(int s, int d, int g, int c, int n)
{
    const CourseSubjectRecord& cs = courseSubjects[s];
    SubjectWork& sw = subjectWork[s];
    return roomFor(sw.divisionTotals[d] + n, cs.maxalum, cs.nmaxal, g, c, sw.ideal);
}

inline bool Engine::blockRingAllows(int s, int d, int g, int a, int b, int c)
{
    if (a && b && c)
        return true;
    int v = 0;
    int s2 = s;
    for (int guard = 0; guard < courseSubjectCount; ++guard) {
        SubjectWork& w = subjectWork[s2];
        if (g < w.ngrup && w.groupHolds(g))
            ++v;
        s2 = w.nextInBlock;
        if (s2 == s || s2 < 0)
            break;
    }
    return v == 0 || subjectWork[s].cell(d, g) > 0 || v < 2;
}

} // namespace tarvel::organiser::detail
