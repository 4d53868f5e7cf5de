// The organiser's entry: load, checks with their messages, the run of the
// chosen mode and the rows to save.
#include "organiser/organiser.hpp"

#include <map>

#include "organiser/engine.hpp"

namespace tarvel::organiser {

using detail::Engine;

namespace {

// Limits of the engine that the checks of the entry do not cover: refused
// before the window opens, like the other checks.
std::optional<std::string> limitRefusal(Engine& en, int course)
{
    int ngrup = en.courses[course].ngrup;
    if (ngrup < 0 || ngrup > detail::kMaxGroups)
        return "Número de grupos del curso fuera de límites (1 a 50). Imposible generar.";
    for (int s = 0; s < en.courseSubjectCount; ++s) {
        int ndiv = en.courseSubjects[s].ndiv;
        if (ndiv < 1 || ndiv > detail::kMaxDivisions)
            return "Número de divisiones fuera de límites (1 a 50) en alguna asignatura. Imposible generar.";
    }
    for (int r = 0; r < en.studentRowCount; ++r) {
        // A row is written once per student: its copies answer as it did.
        if (r > 0 && detail::sameRowData(en.studentRows[r], en.studentRows[r - 1]))
            continue;
        std::map<int, int> perBlock;
        for (const detail::Slot& slot : en.studentRows[r].slots) {
            if (detail::codeEmpty(slot.code) || en.counted(slot.code) < 0)
                continue;
            int s = en.findCourseSubject(en.studentRows[r].course, slot.code);
            if (s >= 0 && ++perBlock[en.courseSubjects[s].blopt] > detail::kMaxBlockEntries)
                return "Un alumno tiene más de 12 asignaturas de un mismo bloque. Imposible generar.";
        }
    }
    return std::nullopt;
}

} // namespace

Output runOrganizer(const Input& input, Callbacks& callbacks)
{
    Engine en(input, callbacks);
    Output out;
    auto refused = [&](const std::optional<std::string>& text) {
        if (text)
            en.messageBox(*text);
        out.message = en.firstMessage;
        en.freeFixedArrays();
        return out;
    };

    if (!en.loadOrganizerData())
        return refused(std::nullopt);
    // Every student row makes or joins a type, so there are types exactly
    // when there are student rows; the checks below read the rows, not the
    // types. The type table is built when a run starts: a course refused
    // here, or a window left without a run, never needs it.
    if (en.countStudentRecords() == 0)
        return refused("Imposible generar. No hay tipos.");
    int course = en.findCourse(en.courses[0].abrev);
    if (course < 0)
        return refused("Curso desconocido. Imposible generar.");
    if (en.courses[course].ngrup == 0)
        return refused("El curso tiene cero grupos. Imposible generar.");
    for (int s = 0; s < en.courseSubjectCount; ++s) {
        const detail::CourseSubjectRecord& cs = en.courseSubjects[s];
        if (!en.nonCommon(cs.asig))
            continue;
        if (cs.ndiv == 0 || cs.maxalum == 0 || cs.nprof == 0 || cs.blopt == 0 || cs.nasalum == 0)
            return refused(std::string("Para utilizar el organizador automático, ") +
                           "deben rellenarse todas las columnas de las asignaturas optativas " +
                           "en ASIGNATURAS POR CURSO.");
    }
    if (auto refusal = limitRefusal(en, course))
        return refused(refusal);

    // The window opens.
    int unplacedAtOpen = 0;
    for (int r = 0; r < en.studentRowCount; ++r) {
        out.totalStudents += en.studentRows[r].nalum;
        if (en.studentRows[r].group < 0)
            unplacedAtOpen += en.studentRows[r].nalum;
    }
    Mode mode = input.mode;
    if (mode == Mode::Todos && input.hasGroupTypes)
        mode = Mode::None; // "&Todos" is not offered once the course has group types
    if (mode == Mode::None) {
        out.statusText = "";
        out.unplaced = unplacedAtOpen;
        out.message = en.firstMessage;
        return out;
    }

    en.buildTypeTable(true);
    en.countUsedTypes();
    en.organizerMode = mode;
    en.regeneratingRun = mode == Mode::Todos ? 0 : 1;
    en.organizerStop = 0;
    const detail::Code c = en.courses[0].abrev;
    if (mode == Mode::Todos) {
        en.clearCoursePlacements(c);
        if (en.asignaClav())
            en.placeStudents(c);
    } else if (en.asignaClav() && en.prepareRegeneration(c)) {
        en.placeStudents(c);
    }
    en.finishOrganizerRun();
    out.statusText = en.status;
    out.cannotPlace = en.cannotPlace;
    out.message = en.firstMessage;

    // A run that ran out of memory holds a broken result: the course's types
    // stay as they were.
    if (en.memoryFailed) {
        out.unplaced = en.workingBuilt && en.studentCount > 0 ? en.unplacedCount() : unplacedAtOpen;
        return out;
    }
    out.unplaced = en.unplacedCount();
    en.rebuildTypesFromStudents();
    en.numberConnections();
    en.writeResult(out);
    en.freeWorkingArrays();
    en.freeFixedArrays();
    out.ran = true;
    return out;
}

} // namespace tarvel::organiser
