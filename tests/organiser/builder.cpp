/*
 * Builds an organiser input by chained calls on a Course, then runs the organiser on it; the free
 * functions read the result. Each setter appends rows to, or sets a field of, the public input
 * member and returns *this, so a course is described in one expression and ended with run(). Order
 * matters for the limit setters: groupLimit writes into the course row that the constructor sets,
 * and subjectLimit only reaches subjects that optional or common have already added. The readers
 * sum or search the tipgrup and tipos rows of an Output.
 */
#include "builder.hpp"

#include <algorithm>

namespace orgtests {

Course::Course(int groups, int maxalum)
{
    org::CourseRow c;
    c.abrev = "1ES";
    c.ngrup = groups;
    c.maxalum = maxalum;
    input.course = c;
    input.mode = org::Mode::Todos;
}

// The code goes into four lists (subjects, names, counted and non-common), so the organiser sees
// it as an option-block subject; its name is "Asignatura " followed by the code.
Course& Course::optional(const std::string& code, int ndiv, int maxalum, int nprof, int blopt, int nasalum)
{
    org::CourseSubjectRow s;
    s.asig = code;
    s.ndiv = ndiv;
    s.maxalum = maxalum;
    s.nprof = nprof;
    s.blopt = blopt;
    s.nasalum = nasalum;
    input.courseSubjects.push_back(s);
    input.subjectNames.push_back({code, "Asignatura " + code});
    input.countedOptionalSubjects.push_back(code);
    input.nonCommonSubjects.push_back(code);
    return *this;
}

// Only the subject and name lists get the code, with the row's other columns at their defaults, so
// the subject is neither counted nor non-common.
Course& Course::common(const std::string& code)
{
    org::CourseSubjectRow s;
    s.asig = code;
    input.courseSubjects.push_back(s);
    input.subjectNames.push_back({code, "Asignatura " + code});
    return *this;
}

Course& Course::groupLimit(int group, int limit)
{
    // group is used directly as the index into the course's nmaxal.
    input.course->nmaxal.at(static_cast<std::size_t>(group)) = limit;
    return *this;
}

Course& Course::subjectLimit(const std::string& code, int group, int limit)
{
    // Every added subject with this code is changed; a code that was never added changes nothing.
    for (auto& s : input.courseSubjects)
        if (s.asig == code)
            s.nmaxal.at(static_cast<std::size_t>(group)) = limit;
    return *this;
}

Course& Course::types(int nalum, const std::vector<std::string>& subjects, const std::string& opcion, bool selected)
{
    org::TypeRow t;
    t.nalum = nalum;
    t.opcion = opcion;
    t.selec = selected;
    // Subjects past org::kSlots are dropped; the slots left over keep their defaults.
    for (std::size_t i = 0; i < subjects.size() && i < org::kSlots; ++i)
        t.asig[i] = subjects[i];
    input.typeRows.push_back(t);
    return *this;
}

Course& Course::placed(int nalum, const std::string& grupo, const std::vector<Held>& subjects,
                       const std::string& opcion)
{
    org::PlacedRow p;
    p.nalum = nalum;
    p.grupo = grupo;
    p.opcion = opcion;
    for (std::size_t i = 0; i < subjects.size() && i < org::kSlots; ++i) {
        p.asig[i] = subjects[i].code;
        p.div[i] = subjects[i].div;
        p.con[i] = subjects[i].con;
    }
    input.placedRows.push_back(p);
    // Any placed row marks the whole input as having group types.
    input.hasGroupTypes = true;
    return *this;
}

Course& Course::mode(org::Mode m)
{
    input.mode = m;
    return *this;
}

Course& Course::tryOptimal(bool on)
{
    input.options.tryOptimal = on;
    return *this;
}

Course& Course::separateOptions(bool on)
{
    input.options.separateOptions = on;
    return *this;
}

org::Output Course::run() const
{
    // Runs with default-constructed callbacks.
    org::Callbacks none;
    return org::runOrganizer(input, none);
}

org::Output Course::run(org::Callbacks& callbacks) const { return org::runOrganizer(input, callbacks); }

std::map<std::string, int> studentsPerGroup(const org::Output& out)
{
    // For example, tipgrup rows (A, 3), (A, 2) and (B, 4) give {A: 5, B: 4}.
    std::map<std::string, int> n;
    for (const auto& r : out.tipgrup)
        n[r.grupo] += r.nalum;
    return n;
}

int studentsSaved(const org::Output& out)
{
    int n = 0;
    for (const auto& r : out.tipgrup)
        n += r.nalum;
    for (const auto& r : out.tipos)
        n += r.nalum;
    return n;
}

std::pair<std::string, std::string> slotOf(const org::SavedGroupType& row, const std::string& code)
{
    // The first slot holding the code wins, and an empty pair also comes back when the row has no
    // such code.
    for (std::size_t i = 0; i < row.asig.size(); ++i)
        if (row.asig[i] == code)
            return {row.div[i], row.con[i]};
    return {};
}

} // namespace orgtests
