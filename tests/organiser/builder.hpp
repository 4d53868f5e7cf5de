// A small builder of hand-made courses for the organiser's tests, and a few
// readers of its result.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "organiser/organiser.hpp"

namespace orgtests {

namespace org = tarvel::organiser;

// One subject of a placed row: code, division code, connection code.
struct Held {
    std::string code;
    std::string div;
    std::string con;
};

class Course {
public:
    explicit Course(int groups, int maxalum = 30);

    // An optional (counted, non-common) subject of an option block.
    Course& optional(const std::string& code, int ndiv, int maxalum, int nprof, int blopt, int nasalum);
    // A subject every student takes: not counted, organiser columns left empty.
    Course& common(const std::string& code);
    Course& groupLimit(int group, int limit);
    Course& subjectLimit(const std::string& code, int group, int limit);
    Course& types(int nalum, const std::vector<std::string>& subjects, const std::string& opcion = "",
                  bool selected = false);
    Course& placed(int nalum, const std::string& grupo, const std::vector<Held>& subjects,
                   const std::string& opcion = "");
    Course& mode(org::Mode m);
    Course& tryOptimal(bool on = true);
    Course& separateOptions(bool on = true);

    org::Output run() const;
    org::Output run(org::Callbacks& callbacks) const;

    org::Input input;
};

// Students per group code over the tipgrup rows.
std::map<std::string, int> studentsPerGroup(const org::Output& out);
// Every student of the result: placed (tipgrup) plus unplaced (tipos NALUM).
int studentsSaved(const org::Output& out);
// The (division, connection) codes of one subject in a tipgrup row; empty pair
// when the row lacks it.
std::pair<std::string, std::string> slotOf(const org::SavedGroupType& row, const std::string& code);

} // namespace orgtests
