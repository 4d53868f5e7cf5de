// Turning the placed students back into types: merging, connection numbers,
// dropping division letters that tell nothing apart, division renumbering.
#include <algorithm>

#include "organiser/engine.hpp"

namespace tarvel::organiser::detail {

// Runs after a run that did not run out of memory. It replaces the old type table with one type
// per distinct placed student. Each student first gets back the slots of its source row that
// counted() rejects, then equal students are merged, then the survivors are written as types
// numbered from 1.
void Engine::rebuildTypesFromStudents()
{
    // Placed students may differ where their loaded rows did not: each may
    // end as a type of its own.
    growTypeTable(studentCount);
    resetTypeRecords(types);

    // Slots that counted() answers with 0 or more are skipped. Each other slot goes into the
    // student's first entry still without a subject, with the row's division and connection. When
    // findCourseSubject gives -1 the entry stays free and the next such slot takes it.
    for (int i = 0; i < studentCount; ++i) {
        StudentRecord& st = students[i];
        const TypeRecord& row = studentRows[st.sourceRow];
        for (const Slot& slot : row.slots) {
            if (counted(slot.code) >= 0)
                continue;
            for (Entry& e : st.entries)
                if (e.subject < 0) {
                    e.subject = findCourseSubject(row.course, slot.code);
                    e.division = slot.division;
                    e.connection = slot.connection;
                    break;
                }
        }
    }

    // Students merged into an earlier one are flagged apart from their key: a
    // student whose type could not be told must still be written, since a run
    // never loses a student.
    std::vector<char> merged(static_cast<std::size_t>(studentCount), 0);
    // Pairwise merge in index order: the first student of each equal set keeps the count and the
    // later ones are flagged. For example, if students 0, 2 and 5 agree in group, option, repeat
    // flag and all twenty entries, student 0's count grows by two, and 2 and 5 are skipped both as
    // targets and when types are written.
    for (int i = 0; i < studentCount; ++i) {
        if (merged[static_cast<std::size_t>(i)])
            continue;
        StudentRecord& a = students[i];
        for (int j = i + 1; j < studentCount; ++j) {
            if (merged[static_cast<std::size_t>(j)])
                continue;
            const StudentRecord& b = students[j];
            if (a.group != b.group || a.opcion != b.opcion || a.repite != b.repite)
                continue;
            bool same = true;
            for (int e = 0; e < kSlots && same; ++e) {
                const Entry& x = a.entries[static_cast<std::size_t>(e)];
                const Entry& y = b.entries[static_cast<std::size_t>(e)];
                same = x.subject == y.subject && x.division == y.division && x.connection == y.connection;
            }
            if (same) {
                a.count += 1;
                merged[static_cast<std::size_t>(j)] = 1;
            }
        }
    }

    // m never exceeds studentCount, the room growTypeTable made above; ids run 1, 2, 3 in writing
    // order.
    int m = 0;
    for (int i = 0; i < studentCount; ++i) {
        if (merged[static_cast<std::size_t>(i)])
            continue;
        const StudentRecord& st = students[i];
        TypeRecord& t = types[m];
        t.id = m + 1;
        t.nalum = st.count;
        t.course = st.course >= 0 ? courses[st.course].abrev : Code{};
        t.group = st.group;
        t.opcion = st.opcion;
        t.repite = st.repite;
        for (int e = 0; e < kSlots; ++e) {
            const Entry& en = st.entries[static_cast<std::size_t>(e)];
            if (en.subject < 0)
                continue;
            Slot& slot = t.slots[static_cast<std::size_t>(e)];
            slot.code = courseSubjects[en.subject].asig;
            // A division index not below the subject's ndiv is written as -1, meaning no division.
            // numberConnections reads such a slot back through the row with index ndiv; with ndiv
            // 3, index 3 becomes -1.
            slot.division = en.division < courseSubjects[en.subject].ndiv ? en.division : -1;
            slot.connection = en.connection;
        }
        ++m;
    }
}

// Gives connection numbers to the rebuilt types in several passes. It marks the occupied cells of
// each option-block ring and copies those marks onto the type slots. It shares numbers between
// types of one group with the same subject and division, clears division letters that separate
// nothing, and renumbers divisions densely per subject name.
void Engine::numberConnections()
{
    for (int i = 0; i < courseSubjectCount; ++i) {
        SubjectWork& sw = subjectWork[i];
        // Working cells restart from the committed ones and every mark is cleared, so marks
        // reflect only this call.
        for (int x = 0; x < sw.marks.size(); ++x) {
            sw.marks[x] = -1;
            sw.working[x] = sw.committed[x];
        }
    }

    // next grows only when propagateConnectionMark accepts a mark; a refused cell drops its mark
    // and the same number goes to the next cell.
    int next = 0;
    for (int s = 0; s < courseSubjectCount; ++s) {
        int s2 = s;
        // Walks the ring of subjects linked by nextInBlock from s, at most courseSubjectCount
        // steps, stopping on return to s or at -1; cells already marked are skipped below.
        for (int guard = 0; guard < courseSubjectCount; ++guard) {
            SubjectWork& sw = subjectWork[s2];
            for (int d = 0; d < sw.rows(); ++d)
                for (int g = 0; g < sw.ngrup; ++g) {
                    int k = sw.workingAt(d, g);
                    if (k == -1 || sw.markAt(d, g) != -1)
                        continue;
                    sw.markAt(d, g) = next;
                    if (propagateConnectionMark(s2, d, g, k, next))
                        ++next;
                    else
                        sw.markAt(d, g) = -1;
                }
            s2 = sw.nextInBlock;
            if (s2 == s || s2 < 0)
                break;
        }
    }

    countUsedTypes();
    const int slotsInUse = std::clamp(subjectSlotsInUse, 0, kSlots);
    for (int t = 0; t < typeCount; ++t)
        for (int e = 0; e < slotsInUse; ++e)
            types[t].slots[static_cast<std::size_t>(e)].connection = -1;

    // The course subject of every slot, looked up once.
    std::vector<int> slotSubject(static_cast<std::size_t>(typeCount * kSlots), -1);
    for (int t = 0; t < typeCount; ++t)
        for (int e = 0; e < slotsInUse; ++e)
            slotSubject[static_cast<std::size_t>(t * kSlots + e)] =
                findCourseSubject(types[t].course, types[t].slots[static_cast<std::size_t>(e)].code);

    // top ends as the highest mark copied onto a slot; the sharing pass below hands out new
    // numbers from top + 1.
    int top = 0;
    for (int s = 0; s < courseSubjectCount; ++s) {
        SubjectWork& sw = subjectWork[s];
        if (sw.course < 0)
            continue;
        const Code& courseCode = courses[sw.course].abrev;
        for (int d = 0; d < sw.rows(); ++d)
            for (int g = 0; g < sw.ngrup; ++g) {
                if (sw.cell(d, g) <= 0)
                    continue;
                int mark = sw.markAt(d, g);
                for (int t = 0; t < typeCount; ++t) {
                    TypeRecord& type = types[t];
                    if (type.course != courseCode || type.group != g)
                        continue;
                    for (int e = 0; e < slotsInUse; ++e) {
                        if (slotSubject[static_cast<std::size_t>(t * kSlots + e)] != s)
                            continue;
                        Slot& slot = type.slots[static_cast<std::size_t>(e)];
                        // A slot without a division matches the extra row d == ndiv, where
                        // rebuildTypesFromStudents sends indexes at or over ndiv.
                        if (slot.division == d || (slot.division == -1 && d == sw.ndiv)) {
                            slot.connection = mark;
                            top = std::max(top, mark);
                        }
                    }
                }
            }
    }

    // Types of one group and course that share a subject code and division share a connection.
    // When both have one nothing changes; when only the first has one the second takes it;
    // otherwise both take the next number above top. Types without a group are skipped.
    for (int t1 = 0; t1 < typeCount; ++t1) {
        TypeRecord& a = types[t1];
        if (a.group < 0)
            continue;
        for (int t2 = t1 + 1; t2 < typeCount; ++t2) {
            TypeRecord& b = types[t2];
            if (a.group != b.group || a.course != b.course)
                continue;
            for (int e1 = 0; e1 < slotsInUse; ++e1) {
                Slot& x = a.slots[static_cast<std::size_t>(e1)];
                // An empty slot holds no subject: two of them share nothing.
                if (codeEmpty(x.code))
                    continue;
                for (int e2 = 0; e2 < slotsInUse; ++e2) {
                    Slot& y = b.slots[static_cast<std::size_t>(e2)];
                    if (x.code != y.code || x.division != y.division)
                        continue;
                    if (x.connection != -1 && y.connection != -1)
                        continue;
                    if (x.connection != -1) {
                        y.connection = x.connection;
                    } else {
                        ++top;
                        x.connection = top;
                        y.connection = top;
                    }
                }
            }
        }
    }

    // A division letter stays only when another type shows that it separates something. That is
    // the same connection with a division in another group or another division, or a different
    // connection in the same group. Otherwise the slot's division becomes -1. Types without a
    // group keep theirs.
    for (int t1 = 0; t1 < typeCount; ++t1) {
        TypeRecord& a = types[t1];
        if (a.group < 0)
            continue;
        for (int e1 = 0; e1 < slotsInUse; ++e1) {
            Slot& x = a.slots[static_cast<std::size_t>(e1)];
            if (x.division == -1)
                continue;
            bool keep = false;
            for (int t2 = 0; t2 < typeCount && !keep; ++t2) {
                if (t2 == t1)
                    continue;
                const TypeRecord& b = types[t2];
                for (int e2 = 0; e2 < slotsInUse && !keep; ++e2) {
                    const Slot& y = b.slots[static_cast<std::size_t>(e2)];
                    if (y.code != x.code)
                        continue;
                    if (x.connection == y.connection && x.connection != -1 && y.division != -1 &&
                        (a.group != b.group || x.division != y.division))
                        keep = true;
                    else if (x.connection != y.connection && a.group == b.group)
                        keep = true;
                }
            }
            if (!keep)
                x.division = -1;
        }
    }

    // For each subject name the division indexes in use are renumbered densely in rising order: if
    // only divisions 1 and 4 appear, they become 0 and 1.
    for (int n = 0; n < subjectNameCount; ++n) {
        const Code& code = subjectNames[n].abrev;
        std::array<int, kMaxDivisions> renumber;
        renumber.fill(-1);
        for (int t = 0; t < typeCount; ++t)
            for (int e = 0; e < slotsInUse; ++e) {
                const Slot& slot = types[t].slots[static_cast<std::size_t>(e)];
                if (slot.code == code && slot.division >= 0 && slot.division < kMaxDivisions)
                    renumber[static_cast<std::size_t>(slot.division)] = 0;
            }
        int k = 0;
        for (int& r : renumber)
            if (r == 0)
                r = k++;
        for (int t = 0; t < typeCount; ++t)
            for (int e = 0; e < slotsInUse; ++e) {
                Slot& slot = types[t].slots[static_cast<std::size_t>(e)];
                if (slot.code == code && slot.division >= 0 && slot.division < kMaxDivisions)
                    slot.division = renumber[static_cast<std::size_t>(slot.division)];
            }
    }

    // Empty slots end with neither division nor connection, whatever the passes above gave them.
    for (int t = 0; t < typeCount; ++t)
        for (int e = 0; e < slotsInUse; ++e) {
            Slot& slot = types[t].slots[static_cast<std::size_t>(e)];
            if (codeEmpty(slot.code)) {
                slot.division = -1;
                slot.connection = -1;
            }
        }
}

// Every type gives a tipos row in table order. A type with a group also gives a tipgrup row that
// holds its students, so its tipos row carries NALUM 0. Indexes become codes of the chosen
// alphabets, and -1 gives an empty code.
void Engine::writeResult(Output& out) const
{
    for (int t = 0; t < typeCount; ++t) {
        const TypeRecord& type = types[t];
        SavedType row;
        row.nalum = type.group >= 0 ? 0 : type.nalum;
        row.opcion = optionText(type.opcion);
        row.repite = type.repite != 0;
        for (int e = 0; e < kSlots; ++e)
            row.asig[static_cast<std::size_t>(e)] = codeText(type.slots[static_cast<std::size_t>(e)].code);
        out.tipos.push_back(row);
    }
    for (int t = 0; t < typeCount; ++t) {
        const TypeRecord& type = types[t];
        if (type.group < 0)
            continue;
        SavedGroupType row;
        row.nalum = type.nalum;
        row.grupo = codeOfIndex(groupNumbering, type.group);
        row.tncg = row.grupo;
        row.opcion = optionText(type.opcion);
        row.repite = type.repite != 0;
        for (int e = 0; e < kSlots; ++e) {
            const Slot& slot = type.slots[static_cast<std::size_t>(e)];
            row.asig[static_cast<std::size_t>(e)] = codeText(slot.code);
            row.div[static_cast<std::size_t>(e)] = codeOfIndex(divisionNumbering, slot.division);
            row.con[static_cast<std::size_t>(e)] = codeOfIndex(connectionNumbering, slot.connection);
        }
        out.tipgrup.push_back(row);
    }
}

} // namespace tarvel::organiser::detail
