// Fixed arrays, loading, types, working arrays and the placement tests.
#include "organiser/engine.hpp"

#include <algorithm>
#include <new>

#include "text/text.hpp"

namespace tarvel::organiser::detail {

namespace {

Code codeOfBytes(std::string_view bytes)
{
    Code c{};
    for (std::size_t i = 0; i < c.size() && i < bytes.size(); ++i)
        c[i] = bytes[i];
    return c;
}

} // namespace

Code makeCode(std::string_view utf8)
{
    // Most codes are ASCII, their own Windows-1252 form: no conversion.
    if (std::all_of(utf8.begin(), utf8.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; }))
        return codeOfBytes(utf8);
    return codeOfBytes(text::toCp1252(utf8));
}

std::string codeText(const Code& code)
{
    std::size_t n = 0;
    while (n < code.size() && code[n] != '\0')
        ++n;
    return text::fromCp1252(std::string_view(code.data(), n));
}

unsigned char makeOption(std::string_view utf8)
{
    const std::string bytes = text::toCp1252(text::cut(utf8, 1));
    return bytes.empty() ? 0 : static_cast<unsigned char>(bytes.front());
}

std::string optionText(unsigned char option)
{
    return option == 0 ? std::string() : text::fromCp1252(std::string(1, static_cast<char>(option)));
}

int factorial(int n)
{
    int f = 1;
    for (int i = 2; i <= n; ++i)
        f *= i;
    return f;
}

void nthPermutation(int n, int p, int* out)
{
    // Lexicographic permutation number p of 0 .. n-1, written back to front.
    std::array<int, kSlots + 1> left;
    if (n < 0 || n > static_cast<int>(left.size()))
        throw std::out_of_range("organiser: permutation of too many entries");
    int leftCount = n;
    for (int i = 0; i < n; ++i)
        left[static_cast<std::size_t>(i)] = i;
    for (int pos = 0; pos < n; ++pos) {
        int f = factorial(n - 1 - pos);
        int idx = f > 0 ? p / f : 0;
        p = f > 0 ? p % f : 0;
        if (idx >= leftCount)
            idx = leftCount - 1;
        out[n - 1 - pos] = left[static_cast<std::size_t>(idx)];
        std::copy(left.begin() + idx + 1, left.begin() + leftCount, left.begin() + idx);
        --leftCount;
    }
}

namespace {

// A code's text (up to its first zero byte) in lower case, as a code.
Code lowerCode(const Code& code)
{
    Code out{};
    for (std::size_t i = 0; i < code.size() && code[i] != '\0'; ++i)
        out[i] = static_cast<char>(text::foldByte1252(static_cast<unsigned char>(code[i])));
    return out;
}

// list: made by loweredCodes. Equal codes here are equal texts in lower case.
int listIndex(const std::vector<std::optional<Code>>& list, const Code& code)
{
    const Code key = lowerCode(code);
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] && sameCode(*list[i], key))
            return static_cast<int>(i);
    return -1;
}

std::vector<std::optional<Code>> loweredCodes(const std::vector<std::string>& list)
{
    std::vector<std::optional<Code>> out;
    out.reserve(list.size());
    for (const std::string& s : list) {
        // A 4-character code with accents is 4 bytes here, as in the engine.
        const std::string bytes = text::toCp1252(s);
        if (bytes.size() <= Code{}.size() && bytes.find('\0') == std::string::npos)
            out.push_back(lowerCode(codeOfBytes(bytes)));
        else
            out.push_back(std::nullopt);
    }
    return out;
}

int ceilDiv(int a, int b) { return b > 0 ? (a + b - 1) / b : 0; }

} // namespace

Engine::Engine(const Input& in, Callbacks& callbacks) : input(in), cb(callbacks)
{
    tryOptimalSizes = in.options.tryOptimal;
    separateOptions = in.options.separateOptions;
    groupNumbering = in.options.groupAlphabet;
    divisionNumbering = in.options.divisionAlphabet;
    connectionNumbering = in.options.connectionAlphabet;
    countedLower = loweredCodes(in.countedOptionalSubjects);
    nonCommonLower = loweredCodes(in.nonCommonSubjects);
}

int Engine::countedFirstTime(const Code& code) const
{
    if (countedPlaces.empty())
        countedPlaces.assign(64, {});
    const std::uint32_t key = codeKey(code);
    std::size_t i = countedSlot(key);
    while (countedPlaces[i].known)
        i = (i + 1) & (countedPlaces.size() - 1);
    const int place = listIndex(countedLower, code);
    countedPlaces[i] = {key, place, true};
    if (++countedKnown * 2 > static_cast<int>(countedPlaces.size())) {
        std::vector<CountedPlace> old(countedPlaces.size() * 2);
        old.swap(countedPlaces);
        for (const CountedPlace& p : old)
            if (p.known) {
                std::size_t j = countedSlot(p.code);
                while (countedPlaces[j].known)
                    j = (j + 1) & (countedPlaces.size() - 1);
                countedPlaces[j] = p;
            }
    }
    return place;
}

bool Engine::nonCommon(const Code& code) const { return listIndex(nonCommonLower, code) >= 0; }

void Engine::memInsuf(const std::string& tag)
{
    memoryFailed = true;
    if (!firstMessage)
        firstMessage = "MEMORIA INSUFICIENTE " + tag;
    cb.outOfMemory(tag);
}

void Engine::messageBox(const std::string& text)
{
    if (!firstMessage)
        firstMessage = text;
    cb.message(text);
}

bool Engine::allocate(const char* tag, const std::function<void()>& make)
{
    if (cb.failAllocation(tag))
        return false;
    try {
        make();
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- fixed arrays

int Engine::inputStudentRows() const
{
    int rows = 0;
    for (const PlacedRow& r : input.placedRows)
        if (r.nalum != 0)
            rows += std::max(1, r.nalum);
    for (const TypeRow& r : input.typeRows)
        if (r.nalum != 0)
            rows += std::max(1, r.nalum);
    return rows;
}

bool Engine::allocFixedArrays()
{
    // Each array holds what this course can put in it (never more than its
    // capacity) and the two spare records: a run clears and touches memory in
    // proportion to its course, not to the largest course the engine takes.
    // Records past a course's data are never read, so the smaller arrays
    // answer every look-up as the full ones would.
    auto records = [](std::size_t wanted, int capacity) {
        return static_cast<std::size_t>(std::min(wanted, static_cast<std::size_t>(capacity))) + 2;
    };
    // Each array is made holding its initial records, as a reset leaves
    // them, so that no record is written twice.
    CourseRecord course;
    course.nmaxal.fill(1000);
    CourseSubjectRecord subject;
    subject.nmaxal.fill(1000);
    auto blankType = [this] {
        TypeRecord blank;
        resetTypeRecord(blank);
        return blank;
    };
    struct Step {
        const char* tag;
        std::function<void()> make;
    };
    const Step steps[] = {
        {"EN MEMOFIJA 1",
         [&] { subjectNames.assign(records(input.subjectNames.size(), kSubjectNameCapacity), {}); }},
        {"EN MEMOFIJA 2", [&] { courses.assign(records(input.course ? 1 : 0, kCourseCapacity), course); }},
        {"EN MEMOFIJA 3",
         [&] { courseSubjects.assign(records(input.courseSubjects.size(), kCourseSubjectCapacity), subject); }},
        // The type table grows as types are made (growTypeTable).
        {"EN MEMOFIJA 4", [&] { types.assign(records(0, kTypeCapacity), blankType()); }},
        // The loading writes every student's record, then the spare ones.
        {"EN MEMOFIJA 41",
         [&] { studentRows.reserve(static_cast<std::size_t>(std::max(0, studentRowRecords()))); }},
    };
    for (const Step& step : steps) {
        if (!allocate(step.tag, step.make)) {
            memInsuf(step.tag);
            freeFixedArrays();
            return false;
        }
    }
    subjectNameCount = courseCount = courseSubjectCount = typeCount = studentRowCount = 0;
    return true;
}

void Engine::resetTypeRecord(TypeRecord& r) const
{
    r = TypeRecord{};
    r.id = -1;
    r.course = courses.empty() ? Code{} : courses[0].abrev;
    r.group = -1;
}

void Engine::resetTypeRecords(Checked<TypeRecord>& table) const
{
    TypeRecord blank;
    resetTypeRecord(blank);
    std::fill(table.begin(), table.end(), blank);
}

void Engine::growTypeTable(int records)
{
    const int wanted = std::min(records, kTypeCapacity) + 2;
    if (types.size() >= wanted)
        return;
    TypeRecord blank;
    resetTypeRecord(blank);
    types.grow(static_cast<std::size_t>(wanted), blank, kTypeCapacity + 2);
}

void Engine::freeFixedArrays()
{
    subjectNames.clear();
    courses.clear();
    courseSubjects.clear();
    types.clear();
    studentRows.clear();
}

int Engine::findCourse(const Code& code) const
{
    for (int i = 0; i < courseCount; ++i)
        if (sameCode(courses[i].abrev, code))
            return i;
    return -1;
}

int Engine::findCourseSubject(const Code& course, const Code& subject) const
{
    for (int i = 0; i < courseSubjectCount; ++i)
        if (sameCode(courseSubjects[i].course, course) && sameCode(courseSubjects[i].asig, subject))
            return i;
    return -1;
}

int Engine::countUsedTypes()
{
    typeCount = 0;
    for (int i = types.size() - 1; i >= 0; --i)
        if (types[i].nalum > 0) {
            typeCount = i + 1;
            break;
        }
    return typeCount;
}

int Engine::countStudentRecords()
{
    studentRowCount = 0;
    for (int i = studentRows.size() - 1; i >= 0; --i)
        if (studentRows[i].nalum != 0) {
            studentRowCount = i + 1;
            break;
        }
    return studentRowCount;
}

bool sameSubjects(const HeldSubjects& a, const HeldSubjects& b, bool withDivisions)
{
    if (a.size != b.size)
        return false;
    // Each subject of one side is looked up (first match) on the other.
    auto covered = [withDivisions](const HeldSubjects& from, const HeldSubjects& in) {
        for (const HeldSubject& h : from) {
            const HeldSubject* other = nullptr;
            for (const HeldSubject& o : in)
                if (o.subject == h.subject) {
                    other = &o;
                    break;
                }
            if (!other)
                return false;
            if (withDivisions && (other->division != h.division || other->connection != h.connection))
                return false;
        }
        return true;
    };
    return covered(a, b) && covered(b, a);
}

// The counted subjects of a row, by their place in the counted list.
HeldSubjects Engine::countedSubjects(const TypeRecord& row) const
{
    HeldSubjects held;
    for (const Slot& s : row.slots)
        if (!codeEmpty(s.code))
            if (int p = counted(s.code); p >= 0)
                held.add({p, s.division, s.connection});
    return held;
}

bool Engine::sameTypeHeader(const TypeRecord& type, const TypeRecord& row, bool strict) const
{
    if (!sameCode(type.course, row.course))
        return false;
    if (strict && type.group != row.group)
        return false;
    return type.opcion == row.opcion && type.repite == row.repite;
}

bool sameRowData(const TypeRecord& a, const TypeRecord& b)
{
    // A slot is a code and two numbers with no padding between them: equal
    // bytes are equal slots.
    static_assert(sizeof(Slot) == sizeof(Code) + 2 * sizeof(int));
    return sameCode(a.course, b.course) && a.group == b.group && a.opcion == b.opcion && a.repite == b.repite &&
           std::memcmp(a.slots.data(), b.slots.data(), sizeof a.slots) == 0;
}

bool Engine::sameTypeRecord(const TypeRecord& type, const TypeRecord& row, bool strict) const
{
    return sameTypeHeader(type, row, strict) &&
           sameSubjects(countedSubjects(row), countedSubjects(type), strict);
}

void Engine::buildTypeTable(bool strict)
{
    resetTypeRecords(types);
    typeCount = 0;
    countStudentRecords();
    if (studentRowCount == 0)
        return;
    subjectSlotsInUse = 0;
    // sameTypeRecord, with each record's counted subjects found once: a type
    // holds the counted slots of its first row, in their order.
    std::vector<HeldSubjects> typeSubjects;
    int lastFound = -1;
    for (int r = 0; r < studentRowCount; ++r) {
        const TypeRecord& row = studentRows[r];
        // The loading writes a row once per student: a copy of the row before
        // goes to the same type, the first one that matched that row.
        if (r > 0 && sameRowData(row, studentRows[r - 1])) {
            types[lastFound].nalum += row.nalum;
            continue;
        }
        for (int k = kSlots - 1; k >= subjectSlotsInUse; --k)
            if (!codeEmpty(row.slots[static_cast<std::size_t>(k)].code)) {
                subjectSlotsInUse = k + 1;
                break;
            }
        const HeldSubjects rowSubjects = countedSubjects(row);
        int found = -1;
        for (int t = 0; t < typeCount; ++t)
            if (sameTypeHeader(types[t], row, strict) &&
                sameSubjects(rowSubjects, typeSubjects[static_cast<std::size_t>(t)], strict)) {
                found = t;
                break;
            }
        if (found >= 0) {
            types[found].nalum += row.nalum;
            lastFound = found;
            continue;
        }
        lastFound = typeCount;
        typeSubjects.push_back(rowSubjects);
        growTypeTable(typeCount + 1);
        TypeRecord& t = types[typeCount]; // checked: never past the capacity + 2
        t = row;
        for (Slot& s : t.slots)
            s = Slot{};
        int e = 0;
        for (const Slot& s : row.slots)
            if (!codeEmpty(s.code) && counted(s.code) >= 0)
                t.slots[static_cast<std::size_t>(e++)] = s;
        ++typeCount;
    }
    for (int t = 0; t < typeCount; ++t)
        types[t].id = t + 1;
}

// ---------------------------------------------------------------- loading

bool Engine::loadOrganizerData()
{
    if (!allocFixedArrays())
        return false;
    // The capacities of the fixed arrays: a course beyond them is refused
    // rather than cut, because cutting would drop students when saving.
    const int rows = inputStudentRows();
    if (static_cast<int>(input.subjectNames.size()) > kSubjectNameCapacity) {
        messageBox("Hay más de 400 nombres de asignaturas. Imposible generar.");
        return false;
    }
    if (static_cast<int>(input.courseSubjects.size()) > kCourseSubjectCapacity) {
        messageBox("El curso tiene más de 100 asignaturas. Imposible generar.");
        return false;
    }
    if (rows > kStudentRowCapacity) {
        messageBox("El curso tiene más de 600 alumnos. Imposible generar.");
        return false;
    }

    for (const SubjectNameRow& r : input.subjectNames) {
        SubjectNameRecord& rec = subjectNames[subjectNameCount++];
        rec.abrev = makeCode(r.abrev);
        rec.nombre = text::cut(r.nombre, 30);
    }

    Code courseCode{};
    int courseNgrup = 0;
    if (input.course) {
        CourseRecord& c = courses[courseCount++];
        c.abrev = makeCode(input.course->abrev);
        c.ngrup = input.course->ngrup;
        c.maxalum = input.course->maxalum;
        c.nmaxal = input.course->nmaxal;
        courseCode = c.abrev;
        courseNgrup = c.ngrup;
    }

    for (const CourseSubjectRow& r : input.courseSubjects) {
        CourseSubjectRecord& s = courseSubjects[courseSubjectCount++];
        s.course = courseCode;
        s.asig = makeCode(r.asig);
        s.ndiv = r.ndiv;
        s.maxalum = r.maxalum;
        s.nprof = r.nprof;
        s.blopt = r.blopt;
        s.nasalum = r.nasalum;
        s.nmaxal = r.nmaxal;
        if (!nonCommon(s.asig)) {
            if (s.ndiv < 1)
                s.ndiv = courseNgrup;
            if (s.maxalum < 1)
                s.maxalum = 1000;
            if (s.nprof < 1)
                s.nprof = courseNgrup;
        }
    }

    int n = 0;
    // One record per student; a record's id is its own index.
    TypeRecord blank;
    resetTypeRecord(blank);
    auto writeCopies = [&](TypeRecord& rec, int nalum) {
        for (int written = 0; written < std::max(1, nalum); ++written) {
            rec.id = n++;
            studentRows.append(rec);
        }
    };
    for (const PlacedRow& r : input.placedRows) {
        if (r.nalum == 0)
            continue;
        TypeRecord rec = blank;
        rec.nalum = 1;
        rec.course = courseCode;
        rec.group = indexOfCode(groupNumbering, r.grupo);
        rec.opcion = makeOption(r.opcion);
        rec.repite = r.repite ? 1 : 0;
        for (int k = 0; k < kSlots; ++k) {
            Slot& s = rec.slots[static_cast<std::size_t>(k)];
            s.code = makeCode(r.asig[static_cast<std::size_t>(k)]);
            // A row without a group has students without divisions: its codes
            // must not make a type that none of its students matches.
            if (rec.group >= 0) {
                s.division = indexOfCode(divisionNumbering, r.div[static_cast<std::size_t>(k)]);
                s.connection = indexOfCode(connectionNumbering, r.con[static_cast<std::size_t>(k)]);
            }
        }
        rec.selec = 0;
        writeCopies(rec, r.nalum);
    }
    for (const TypeRow& r : input.typeRows) {
        if (r.nalum == 0)
            continue;
        TypeRecord rec = blank;
        rec.selec = r.selec ? 1 : 0;
        rec.nalum = 1;
        rec.course = courseCode;
        rec.opcion = makeOption(r.opcion);
        rec.repite = r.repite ? 1 : 0;
        for (int k = 0; k < kSlots; ++k)
            rec.slots[static_cast<std::size_t>(k)].code = makeCode(r.asig[static_cast<std::size_t>(k)]);
        writeCopies(rec, r.nalum);
    }
    studentRowCount = n;
    for (int spare = n, records = studentRowRecords(); spare < records; ++spare)
        studentRows.append(blank);
    return true;
}

// ---------------------------------------------------------------- working arrays

void Engine::freeWorkingArrays()
{
    subjectWork.clear();
    courseWork.clear();
    students.clear();
    studentCount = 0;
    sharedSubjects.clear();
    groupStudents.clear();
    keyFirst.clear();
    keyEnd.clear();
    workingBuilt = false;
}

int Engine::courseStudentTotal(const Code& course) const
{
    int total = 0;
    for (int t = 0; t < typeCount; ++t)
        if (sameCode(types[t].course, course))
            total += types[t].nalum;
    return total;
}

// A type's subjects as indexes of the course's subjects.
HeldSubjects Engine::typeSubjects(const TypeRecord& type) const
{
    HeldSubjects held;
    for (const Slot& s : type.slots) {
        if (codeEmpty(s.code))
            continue;
        int subj = findCourseSubject(type.course, s.code);
        if (subj >= 0)
            held.add({subj, s.division, s.connection});
    }
    return held;
}

namespace {

HeldSubjects studentSubjects(const StudentRecord& st)
{
    HeldSubjects held;
    for (const Entry& e : st.entries)
        if (e.subject >= 0)
            held.add({e.subject, e.division, e.connection});
    return held;
}

} // namespace

int Engine::matchTypeRecord(const TypeRecord& type, const StudentRecord& st)
{
    if (type.opcion != st.opcion || type.repite != st.repite)
        return -1;
    return sameSubjects(typeSubjects(type), studentSubjects(st), true) ? type.id : -1;
}

int Engine::findStudentType(const StudentRecord& st)
{
    // matchTypeRecord over the types; asignaClav finds each type's subjects
    // once for all its students.
    const bool cached = static_cast<int>(typeSubjectsCache.size()) == typeCount;
    const HeldSubjects mine = studentSubjects(st);
    for (int t = 0; t < typeCount; ++t) {
        const TypeRecord& type = types[t];
        if (type.opcion != st.opcion || type.repite != st.repite)
            continue;
        if (sameSubjects(cached ? typeSubjectsCache[static_cast<std::size_t>(t)] : typeSubjects(type), mine, true))
            return type.id;
    }
    return -1;
}

// Only the order changes; nothing is added or dropped. An entry whose code the
// course lacks (spelt in another letter case, say) keeps the division and
// connection its placed row gave it, as the copy of the row left them: the
// moves find a student by all its entries, and a subject added here would be
// saved as one the student never took.
void Engine::orderEntriesAsType(StudentRecord& st, const TypeRecord& type) const
{
    std::array<Entry, kSlots> ordered{};
    std::array<bool, kSlots> taken{};
    int e = 0;
    for (const Slot& slot : type.slots) {
        if (codeEmpty(slot.code))
            continue;
        // The first entry not yet taken with the slot's subject; for a code
        // the course lacks, the first one without subject.
        const int subject = findCourseSubject(type.course, slot.code);
        for (int j = 0; j < kSlots; ++j) {
            const auto k = static_cast<std::size_t>(j);
            if (!taken[k] && st.entries[k].subject == subject) {
                taken[k] = true;
                ordered[static_cast<std::size_t>(e++)] = st.entries[k];
                break;
            }
        }
    }
    for (int j = 0; j < kSlots; ++j)
        if (!taken[static_cast<std::size_t>(j)])
            ordered[static_cast<std::size_t>(e++)] = st.entries[static_cast<std::size_t>(j)];
    st.entries = ordered;
}

bool Engine::asignaClav()
{
    if (workingBuilt)
        freeWorkingArrays();
    workingBuilt = true;
    countStudentRecords();
    auto fail = [&](const char* tag) {
        memInsuf(tag);
        freeWorkingArrays();
        currentStudent = kStudentsMemoryFailed;
        return false;
    };

    if (!allocate("EN ASIGNACLAV 1", [&] { subjectWork.assign(static_cast<std::size_t>(courseSubjectCount + 5), {}); }))
        return fail("EN ASIGNACLAV 1");
    if (!allocate("EN ASIGNACLAV 2", [&] { courseWork.assign(static_cast<std::size_t>(courseCount + 5), {}); }))
        return fail("EN ASIGNACLAV 2");

    totalStudents = 0;
    for (int t = 0; t < typeCount; ++t)
        totalStudents += types[t].nalum;
    if (!allocate("EN ASIGNACLAV 3", [&] { students.assign(static_cast<std::size_t>(totalStudents + 5), {}); }))
        return fail("EN ASIGNACLAV 3");
    if (cb.failAllocation("EN ASIGNACLAV 31"))
        return fail("EN ASIGNACLAV 31");

    for (int i = 0; i < courseSubjectCount; ++i) {
        subjectWork[i].course = findCourse(courseSubjects[i].course);
        subjectWork[i].ndiv = courseSubjects[i].ndiv;
    }

    int n = 0;
    for (int r = 0; r < studentRowCount && n < totalStudents; ++r) {
        const TypeRecord& row = studentRows[r];
        StudentRecord& st = students[n];
        st = StudentRecord{};
        st.sourceRow = row.id;
        st.count = 1;
        st.course = findCourse(row.course);
        st.opcion = row.opcion;
        st.repite = row.repite;
        st.selec = row.selec;
        if (row.group != -1)
            st.group = row.group;
        int e = 0;
        for (const Slot& slot : row.slots) {
            if (codeEmpty(slot.code) || counted(slot.code) < 0)
                continue;
            Entry& entry = st.entries[static_cast<std::size_t>(e++)];
            entry.subject = findCourseSubject(row.course, slot.code);
            if (entry.subject >= 0)
                subjectWork[entry.subject].takers += row.nalum;
            if (row.group != -1) {
                entry.division = slot.division;
                entry.connection = slot.connection;
            }
        }
        ++n;
    }
    studentCount = n;

    typeSubjectsCache.clear();
    for (int t = 0; t < typeCount; ++t)
        typeSubjectsCache.push_back(typeSubjects(types[t]));
    for (int i = 0; i < studentCount; ++i) {
        StudentRecord& st = students[i];
        st.key = findStudentType(st);
        // Every student of a key takes its entries in the order of the type's
        // slots: the node moves work entry by entry, so students of one key
        // listing the same subjects in another order would otherwise get each
        // other's divisions.
        if (st.key >= 1)
            orderEntriesAsType(st, types[st.key - 1]);
    }
    typeSubjectsCache.clear();
    auto typeSize = [&](int key) { return key >= 1 && key <= typeCount ? types[key - 1].nalum : 0; };
    shellSort(
        studentCount,
        [&](int i, int j) {
            int d = typeSize(students[i].key) - typeSize(students[j].key);
            return d != 0 ? d : students[i].key - students[j].key;
        },
        [&](int i, int j) { std::swap(students[i], students[j]); });

    for (int i = 0; i < courseSubjectCount; ++i) {
        SubjectWork& sw = subjectWork[i];
        if (sw.ndiv == 0)
            continue;
        if (sw.ndiv < 0)
            continue; // refused by the entry checks; never reaches a run
        sw.ngrup = sw.course >= 0 ? std::max(0, courses[sw.course].ngrup) : 0;
        sw.ideal = ceilDiv(sw.takers, sw.ndiv);
        if (courseSubjects[i].maxalum < sw.ideal)
            courseSubjects[i].maxalum = sw.ideal;
        std::size_t cellsCount = static_cast<std::size_t>(sw.ndiv + 1) * static_cast<std::size_t>(sw.ngrup);
        static const char* const tags[] = {"EN ASIGNACLAV 4", "EN ASIGNACLAV 5",  "EN ASIGNACLAV 6",
                                           "EN ASIGNACLAV 7", "EN ASIGNACLAV 8",  "EN ASIGNACLAV 9",
                                           "EN ASIGNACLAV 10", "EN ASIGNACLAV 11"};
        Checked<int>* grids[] = {&sw.cells, &sw.committed, &sw.working, &sw.marks};
        const int initial[] = {0, -1, -1, -1};
        for (int gi = 0; gi < 4; ++gi) {
            const char* listTag = tags[gi * 2];
            const char* rowTag = tags[gi * 2 + 1];
            if (cb.failAllocation(listTag))
                return fail(listTag);
            if (!allocate(rowTag, [&] { grids[gi]->assign(cellsCount, initial[gi]); }))
                return fail(rowTag);
        }
        if (!allocate("EN ASIGNACLAV 12", [&] {
                sw.divisionTotals.assign(static_cast<std::size_t>(sw.ndiv + 1), 0);
                sw.rowsHeld.assign(static_cast<std::size_t>(sw.ngrup), 0);
            }))
            return fail("EN ASIGNACLAV 12");
        sw.hasRows = true;
    }
    // Every division row and every group, numbered for the marking's visits.
    int rowKeys = 0, groupKeys = 0;
    for (int i = 0; i < courseSubjectCount; ++i) {
        SubjectWork& sw = subjectWork[i];
        sw.firstRowKey = rowKeys;
        rowKeys += sw.rows();
        groupKeys = std::max(groupKeys, sw.ngrup);
    }
    rowVisits.resize(static_cast<std::size_t>(rowKeys));
    rowsCounted.resize(static_cast<std::size_t>(rowKeys));
    groupVisits.resize(static_cast<std::size_t>(groupKeys));
    markedRows.assign(static_cast<std::size_t>(courseSubjectCount), 0);

    for (int i = 0; i < courseSubjectCount; ++i) {
        if (subjectWork[i].nextInBlock != -1)
            continue;
        for (int step = 1; step < courseSubjectCount; ++step) {
            int j = (i + step) % courseSubjectCount;
            if (courseSubjects[j].blopt == courseSubjects[i].blopt) {
                subjectWork[i].nextInBlock = j;
                break;
            }
        }
    }
    for (int i = 0; i < courseSubjectCount; ++i)
        if (subjectWork[i].nextInBlock == -1)
            subjectWork[i].nextInBlock = i;

    for (int c = 0; c < courseCount; ++c) {
        CourseWork& cw = courseWork[c];
        cw.ngrup = courses[c].ngrup;
        cw.students = courseStudentTotal(courses[c].abrev);
        if (cw.ngrup > 0) {
            cw.ideal = ceilDiv(cw.students, cw.ngrup);
            if (courses[c].maxalum < cw.ideal)
                courses[c].maxalum = cw.ideal;
            if (!allocate("EN ASIGNACLAV 13",
                          [&] { cw.groupTotals.assign(static_cast<std::size_t>(cw.ngrup), 0); }))
                return fail("EN ASIGNACLAV 13");
            if (cb.failAllocation("EN ASIGNACLAV 14"))
                return fail("EN ASIGNACLAV 14");
            if (!allocate("EN ASIGNACLAV 15",
                          [&] { cw.optionCounts.assign(static_cast<std::size_t>(cw.ngrup), {}); }))
                return fail("EN ASIGNACLAV 15");
        }
    }

    subjectSlotsInUse = 0;
    for (int i = 0; i < studentCount; ++i)
        for (int e = 0; e < kSlots; ++e)
            if (students[i].entries[static_cast<std::size_t>(e)].subject >= 0)
                subjectSlotsInUse = std::max(subjectSlotsInUse, e + 1);

    for (int i = 0; i < studentCount; ++i) {
        StudentRecord& st = students[i];
        if (st.course < 0)
            continue;
        CourseWork& cw = courseWork[st.course];
        int g = st.group;
        if (g >= cw.ngrup)
            st.group = g = -1;
        if (g >= 0) {
            cw.groupTotals[g] += st.count;
            if (st.opcion >= 'A' && st.opcion <= 'J')
                cw.optionCounts[g][static_cast<std::size_t>(st.opcion - 'A')] += st.count;
        }
        for (int e = 0; e < subjectSlotsInUse; ++e) {
            Entry& entry = st.entries[static_cast<std::size_t>(e)];
            if (entry.subject < 0)
                continue;
            SubjectWork& sw = subjectWork[entry.subject];
            if (entry.division >= sw.ndiv)
                entry.division = -1;
            if (g >= 0 && sw.hasRows) {
                int row = entry.division >= 0 ? entry.division : sw.ndiv;
                sw.divisionTotals[row] += st.count;
                sw.addToCell(row, g, st.count);
                sw.committedAt(row, g) = entry.connection;
            }
        }
    }

    for (int i = 0; i < courseSubjectCount; ++i) {
        SubjectWork& sw = subjectWork[i];
        sw.openDivisions = sw.ndiv;
        if (sw.hasRows)
            for (int g = 0; g < sw.ngrup; ++g)
                if (sw.cell(sw.ndiv, g) > 0)
                    --sw.openDivisions;
    }

    // Which subjects some student takes together (read by the ring test).
    sharedSubjects.assign(static_cast<std::size_t>(courseSubjectCount * courseSubjectCount), 0);
    for (int i = 0; i < studentCount; ++i)
        for (int e1 = 0; e1 < kSlots; ++e1) {
            int s1 = students[i].entries[static_cast<std::size_t>(e1)].subject;
            if (s1 < 0)
                continue;
            for (int e2 = 0; e2 < kSlots; ++e2) {
                int s2 = students[i].entries[static_cast<std::size_t>(e2)].subject;
                if (s2 >= 0)
                    sharedSubjects[static_cast<std::size_t>(s1 * courseSubjectCount + s2)] = 1;
            }
        }

    indexStudents();
    computeTeachersNeeded();
    return true;
}

void Engine::indexStudents()
{
    int groups = 0;
    for (int c = 0; c < courseCount; ++c)
        groups = std::max(groups, courseWork[c].ngrup);
    groupStudents.assign(static_cast<std::size_t>(groups), {});
    for (int i = 0; i < studentCount; ++i) {
        int g = students[i].group;
        if (g >= 0 && g < groups)
            groupStudents[static_cast<std::size_t>(g)].push_back(i);
    }
    // The sort leaves the students of one key side by side; the ranges do not
    // rely on it, they only bound where each key occurs.
    keyFirst.assign(static_cast<std::size_t>(typeCount + 2), studentCount);
    keyEnd.assign(static_cast<std::size_t>(typeCount + 2), 0);
    for (int i = 0; i < studentCount; ++i) {
        int k = students[i].key + 1;
        if (k < 0 || k >= static_cast<int>(keyFirst.size()))
            continue;
        keyFirst[static_cast<std::size_t>(k)] = std::min(keyFirst[static_cast<std::size_t>(k)], i);
        keyEnd[static_cast<std::size_t>(k)] = i + 1;
    }
}

// Every change of a student's group during the search goes through here, so
// that the group lists stay exact.
void Engine::setStudentGroup(int student, int g)
{
    StudentRecord& st = students[student];
    const int groups = static_cast<int>(groupStudents.size());
    if (st.group >= 0 && st.group < groups) {
        auto& list = groupStudents[static_cast<std::size_t>(st.group)];
        list.erase(std::lower_bound(list.begin(), list.end(), student));
    }
    if (g >= 0 && g < groups) {
        auto& list = groupStudents[static_cast<std::size_t>(g)];
        list.insert(std::lower_bound(list.begin(), list.end(), student), student);
    }
    st.group = g;
}

bool Engine::sharedPair(int s, int s2) const
{
    std::size_t i = static_cast<std::size_t>(s * courseSubjectCount + s2);
    return i < sharedSubjects.size() && sharedSubjects[i] != 0;
}

void Engine::computeTeachersNeeded()
{
    for (int i = 0; i < courseSubjectCount; ++i) {
        SubjectWork& sw = subjectWork[i];
        int most = 0;
        if (sw.hasRows) {
            for (int x = 0; x < sw.committed.size(); ++x)
                sw.marks[x] = sw.committed[x];
            for (int c = 0; c < 40; ++c) {
                int rowsWith = 0;
                for (int d = 0; d <= sw.ndiv; ++d)
                    for (int g = 0; g < sw.ngrup; ++g)
                        if (sw.markAt(d, g) == c) {
                            ++rowsWith;
                            break;
                        }
                most = std::max(most, rowsWith);
            }
        }
        sw.teachersNeeded = most == 0 ? 1 : most;
    }
}

// ---------------------------------------------------------------- preparation

void Engine::clearCoursePlacements(const Code& course)
{
    for (int t = 0; t < types.size(); ++t) {
        TypeRecord& type = types[t];
        if (type.course != course)
            continue;
        type.group = -1;
        for (Slot& s : type.slots) {
            s.division = -1;
            s.connection = -1;
        }
    }
}

bool Engine::prepareRegeneration(const Code& course)
{
    if (findCourse(course) < 0)
        return false;
    renumberConnections();
    computeTeachersNeeded();
    for (int i = 0; i < courseSubjectCount; ++i)
        if (subjectWork[i].teachersNeeded > courseSubjects[i].nprof) {
            messageBox("Imposible generar. Se necesitan demasiados profesores en alguna asignatura");
            return false;
        }
    for (int i = 0; i < studentCount; ++i)
        if (students[i].group >= 0)
            students[i].fixed = true;
    return true;
}

void Engine::renumberConnections()
{
    for (int i = 0; i < courseSubjectCount; ++i) {
        SubjectWork& sw = subjectWork[i];
        for (int x = 0; x < sw.cells.size(); ++x) {
            sw.working[x] = sw.committed[x];
            sw.committed[x] = -1;
            sw.marks[x] = -1;
        }
    }
    std::vector<char> walked(static_cast<std::size_t>(courseSubjectCount), 0);
    for (int s = 0; s < courseSubjectCount; ++s) {
        if (walked[static_cast<std::size_t>(s)])
            continue;
        int next = 0;
        int s2 = s;
        for (int guard = 0; guard < courseSubjectCount; ++guard) {
            walked[static_cast<std::size_t>(s2)] = 1;
            SubjectWork& sw = subjectWork[s2];
            for (int d = 0; d < sw.rows(); ++d)
                for (int g = 0; g < sw.ngrup; ++g) {
                    int k = sw.workingAt(d, g);
                    if (k == -1 || sw.committedAt(d, g) != -1)
                        continue;
                    sw.committedAt(d, g) = next;
                    if (propagateConnectionMark(s2, d, g, k, next)) {
                        ++next;
                    } else if (sw.markAt(d, g) == -1) {
                        // A cell that runs with no other cell still has a time
                        // slot of its own: taking its number away would let a
                        // later block put a fixed student's two subjects of the
                        // block into one connection. Its number is a new one,
                        // as for any other set of cells that run together.
                        sw.markAt(d, g) = next;
                        ++next;
                    } else {
                        sw.committedAt(d, g) = -1;
                    }
                }
            s2 = subjectWork[s2].nextInBlock;
            if (s2 == s || s2 < 0)
                break;
        }
    }
    for (int i = 0; i < courseSubjectCount; ++i) {
        SubjectWork& sw = subjectWork[i];
        for (int x = 0; x < sw.cells.size(); ++x)
            sw.committed[x] = sw.marks[x];
        ++sw.committedVersion;
        sw.forgetWorking();
    }
    for (int i = 0; i < studentCount; ++i)
        for (Entry& e : students[i].entries)
            e.connection = -1;
    for (int s = 0; s < courseSubjectCount; ++s) {
        SubjectWork& sw = subjectWork[s];
        if (!sw.hasRows)
            continue;
        for (int d = 0; d < sw.ndiv; ++d)
            for (int g = 0; g < sw.ngrup; ++g) {
                if (sw.cell(d, g) <= 0)
                    continue;
                for (int i = 0; i < studentCount; ++i) {
                    StudentRecord& st = students[i];
                    if (st.course != sw.course || st.group != g)
                        continue;
                    for (Entry& e : st.entries)
                        if (e.subject == s) {
                            if (e.division == d)
                                e.connection = sw.committedAt(d, g);
                            break;
                        }
                }
            }
    }
}

// ---------------------------------------------------------------- tests
// The group and division tests are in engine.hpp.

bool Engine::connectionAllowed(int s, int d, int g, int k, int a, int b, int c)
{
    if (a && b && c)
        return true;
    SubjectWork& sw = subjectWork[s];
    if (sw.cell(d, g) > 0)
        return true;
    // The distinct connections of the subject in the groups before g, with k:
    // their number must be exactly min(g + 1, L). Those before g are the
    // same for every division and connection tried in g, so they are counted
    // once while the committed connections stay as they are; past wanted
    // they need no counting.
    const int wanted = std::min(g + 1, std::min(courseSubjects[s].nasalum, sw.ndiv));
    std::vector<int>& used = sw.usedBefore;
    if (sw.usedGroup != g || sw.usedVersion != sw.committedVersion) {
        used.clear();
        for (int r = 0; r <= sw.ndiv && static_cast<int>(used.size()) <= wanted; ++r)
            for (int g2 = 0; g2 < g; ++g2) {
                int x = sw.committedAt(r, g2);
                if (x == -1 || std::find(used.begin(), used.end(), x) != used.end())
                    continue;
                used.push_back(x);
                if (static_cast<int>(used.size()) > wanted)
                    break;
            }
        sw.usedGroup = g;
        sw.usedVersion = sw.committedVersion;
    }
    const int before = static_cast<int>(used.size());
    if (before > wanted)
        return false;
    const bool known = std::find(used.begin(), used.end(), k) != used.end();
    return before + (known ? 0 : 1) == wanted;
}

bool Engine::sameBlockSameConnection(NodeArray& arr, int node, const int* chosenDiv, const int* chosenCon, int s,
                                     int k)
{
    // The cheap tests first: few entries have a choice in connection k.
    const int blopt = courseSubjects[s].blopt;
    for (int e = 0; e < subjectSlotsInUse; ++e) {
        if (chosenDiv[e] == -1 || chosenCon[e] != k)
            continue;
        int subj = arr.entry(node, e).subject;
        if (subj >= 0 && courseSubjects[subj].blopt == blopt)
            return true;
    }
    return false;
}

int Engine::rowConnection(int s, int r)
{
    SubjectWork& sw = subjectWork[s];
    for (int g = 0; g < sw.ngrup; ++g)
        if (int x = sw.workingAt(r, g); x != -1)
            return x;
    return -1;
}

Engine::RowConnections Engine::rowConnections(int s)
{
    RowConnections rc;
    for (int r = 0; r <= subjectWork[s].ndiv; ++r) {
        int x = rowConnection(s, r);
        if (x == -1)
            continue;
        ++rc.rows;
        if (rc.distinct >= 3)
            continue; // three or more: nothing reads further
        bool seen = false;
        for (int i = 0; i < rc.distinct && i < 2; ++i)
            seen = seen || rc.values[static_cast<std::size_t>(i)] == x;
        if (seen)
            continue;
        if (rc.distinct < 2)
            rc.values[static_cast<std::size_t>(rc.distinct)] = x;
        ++rc.distinct;
    }
    return rc;
}

// The marks are scratch space of the connection checks and of the numbering,
// each of which clears what it reads first. A commit reads and writes only
// the marks of its subject's block ring, so only those are cleared.
void Engine::clearRingMarks(int s)
{
    int s2 = s;
    for (int guard = 0; guard < courseSubjectCount; ++guard) {
        SubjectWork& w = subjectWork[s2];
        std::fill(w.marks.begin(), w.marks.end(), -1);
        s2 = w.nextInBlock;
        if (s2 == s || s2 < 0)
            break;
    }
}

int Engine::commitConnection(NodeArray& arr, int node, const int* chosenDiv, const int* chosenCon, int s, int d,
                             int g, int k)
{
    if (sameBlockSameConnection(arr, node, chosenDiv, chosenCon, s, k))
        return -2;
    SubjectWork& sw = subjectWork[s];
    if (d >= 0 && d < sw.ndiv) {
        int rc = rowConnection(s, d);
        if (rc != -1 && rc != k)
            return -2; // a division runs in one connection only
        if (rc == k && sw.cell(d, g) > 0)
            return 1;
    }
    sw.tryWorking(d, g, k);
    clearRingMarks(s);
    sw.markAt(d, g) = kConnectionMark;
    propagateConnectionMark(s, d, g, k, kConnectionMark);

    // The ring's marks were all cleared: the marked cells are the first one
    // and those the propagation marked. Their rows are counted per subject.
    for (int s2 = s, guard = 0; guard < courseSubjectCount; ++guard) {
        markedRows[static_cast<std::size_t>(s2)] = 0;
        s2 = subjectWork[s2].nextInBlock;
        if (s2 == s || s2 < 0)
            break;
    }
    rowsCounted.clear();
    auto countRow = [&](int s2, int d2) {
        if (rowsCounted.visit(static_cast<std::size_t>(subjectWork[s2].firstRowKey + d2)))
            ++markedRows[static_cast<std::size_t>(s2)];
    };
    countRow(s, d);
    for (const MarkCell& c : markedCells)
        countRow(c.s, c.d);

    bool failed = false;
    int s2 = s;
    for (int guard = 0; guard < courseSubjectCount && !failed; ++guard) {
        SubjectWork& w = subjectWork[s2];
        const int m = markedRows[static_cast<std::size_t>(s2)];
        const bool anyMarked = m > 0, anyUnmarked = m < w.rows();
        if (m > courseSubjects[s2].nprof) {
            failed = true;
            break;
        }
        // The ring test depends on the row only through its flag.
        if ((anyMarked && ringPairCheck(s, d, s2, g, true)) || (anyUnmarked && ringPairCheck(s, d, s2, g, false)))
            failed = true;
        s2 = w.nextInBlock;
        if (s2 == s || s2 < 0)
            break;
    }
    if (!failed)
        return 1;
    sw.workingAt(d, g) = sw.committedAt(d, g);
    return -1;
}

bool Engine::ringPairCheck(int s, int d, int s2, int g, bool flag)
{
    SubjectWork& sw = subjectWork[s];
    if (courseSubjects[s].nasalum == 1)
        return false;
    if (sw.cell(d, g) > 0)
        return false;
    if (d < sw.ndiv) {
        int groupsWith = 0;
        for (int g2 = 0; g2 < sw.ngrup; ++g2)
            if (sw.workingAt(d, g2) != -1)
                ++groupsWith;
        if (groupsWith > 1)
            return false;
    }
    bool shared = s != s2 && sharedPair(s, s2);
    const RowConnections v1 = rowConnections(s);
    if (sw.ndiv > 1 && v1.rows == sw.ndiv && v1.distinct == 1)
        return true; // every division of the subject in a single connection
    if (s == s2 || !shared)
        return false;
    const RowConnections v2 = rowConnections(s2);
    if (v1.rows < sw.ndiv || v2.rows < subjectWork[s2].ndiv)
        return false;
    if (flag && v1.distinct == 1 && v2.distinct == 1)
        return true;
    if (v1.distinct == 2 && v2.distinct == 2) {
        auto sorted = [](std::array<int, 2> v) {
            if (v[1] < v[0])
                std::swap(v[0], v[1]);
            return v;
        };
        if (sorted(v1.values) == sorted(v2.values))
            return true;
    }
    return false;
}

bool Engine::propagateConnectionMark(int s, int d, int g, int k, int mark)
{
    // The cells in connection k that run with cell (d, g) are joined two ways:
    // the groups of one real division (a division is one class) and a group's
    // rows across the block ring (its students attend them at the same time).
    // So what is reached is everything linked to the first cell through
    // divisions and groups, and each division row and each group is looked
    // through once, however many of its cells are marked. The first cell
    // itself is marked only when some other cell runs with it.
    groupVisits.clear();
    rowVisits.clear();
    groupTodo.clear();
    rowTodo.clear();
    markedCells.clear();
    auto reachGroup = [&](int g2) {
        if (groupVisits.visit(static_cast<std::size_t>(g2)))
            groupTodo.push_back(g2);
    };
    auto reachRow = [&](int s2, int d2) {
        const SubjectWork& w = subjectWork[s2];
        // The no-division row is no class: it joins nothing.
        if (d2 < w.ndiv && rowVisits.visit(static_cast<std::size_t>(w.firstRowKey + d2)))
            rowTodo.push_back({s2, d2, 0});
    };
    auto reach = [&](SubjectWork& w, int s2, int d2, int g2) {
        if (s2 == s && d2 == d && g2 == g)
            return;
        if (int& m = w.markAt(d2, g2); m == -1) {
            m = mark;
            markedCells.push_back({s2, d2, g2});
        }
        reachRow(s2, d2);
        reachGroup(g2);
    };
    reachGroup(g);
    reachRow(s, d);
    while (!groupTodo.empty() || !rowTodo.empty()) {
        if (!rowTodo.empty()) {
            const MarkCell row = rowTodo.back();
            rowTodo.pop_back();
            SubjectWork& w = subjectWork[row.s];
            if (w.ngrup == 0)
                continue;
            const int* working = &w.workingAt(row.d, 0);
            for (int g2 = 0; g2 < w.ngrup; ++g2)
                if (working[g2] == k)
                    reach(w, row.s, row.d, g2);
            continue;
        }
        const int g2 = groupTodo.back();
        groupTodo.pop_back();
        int s2 = s;
        for (int guard = 0; guard < courseSubjectCount; ++guard) {
            SubjectWork& w = subjectWork[s2];
            if (g2 < w.ngrup && w.rows() > 0) {
                const int* working = &w.workingAt(0, g2);
                for (int d2 = 0; d2 < w.rows(); ++d2)
                    if (working[d2 * w.ngrup] == k)
                        reach(w, s2, d2, g2);
            }
            s2 = w.nextInBlock;
            if (s2 == s || s2 < 0)
                break;
        }
    }
    if (markedCells.empty())
        return false;
    if (int& first = subjectWork[s].markAt(d, g); first == -1) {
        first = mark;
        markedCells.push_back({s, d, g});
    }
    return true;
}

} // namespace tarvel::organiser::detail
