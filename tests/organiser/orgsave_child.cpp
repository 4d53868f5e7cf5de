// The two writes of tipos and tipgrup as the program makes them, for the
// sweeps that run them on a failing disk and kill them:
//
//   orgsave_child organiser DATA_FOLDER COURSE_TNC NON_COMMON COUNTED
//     loads the course, runs the organiser ("&Todos", or "&No colocados"
//     when the course has group types) and saves its result, as the
//     organiser's window does once it has closed after a run; NON_COMMON
//     and COUNTED are the types screen's subject lists, codes separated by
//     commas;
//   orgsave_child merge DATA_FOLDER COURSE_TNC
//     merges the working copies tipos2 and tipgrup2 back into tipos and
//     tipgrup, as the types screen does when it closes.
//
// Exit status: 0 written; 2 a read or the write failed (the message on
// standard error); 3 the organiser made no run; 64 a wrong command line.
#include <cstdio>
#include <string>
#include <vector>

#include "data/tableset.hpp"
#include "grouping/types.hpp"
#include "organiser/tables.hpp"

namespace org = tarvel::organiser;

namespace {

std::vector<std::string> codes(const std::string& list) {
  std::vector<std::string> out;
  std::size_t from = 0;
  while (from < list.size()) {
    const std::size_t comma = list.find(',', from);
    const std::size_t to = comma == std::string::npos ? list.size() : comma;
    if (to > from) out.push_back(list.substr(from, to - from));
    from = to + 1;
  }
  return out;
}

int usage() {
  std::fprintf(stderr,
               "uso: orgsave_child organiser CARPETA CURSO NO_COMUNES CONTADAS\n"
               "     orgsave_child merge CARPETA CURSO\n");
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return usage();
  const std::string what = argv[1];
  const std::string tnc = argv[3];
  if (!(what == "organiser" && argc == 6) && !(what == "merge" && argc == 4)) return usage();
  try {
    tarvel::dbase::Database db;
    tarvel::data::pointConnectionAt(db, argv[2]);
    if (what == "merge") {
      tarvel::grouping::TypesLogic logic(db, tnc);
      logic.SaveWorkingCopies();
      logic.closeScreenTables();
    } else {
      org::TypesScreenLists lists;
      lists.nonCommonSubjects = codes(argv[4]);
      lists.countedOptionalSubjects = codes(argv[5]);
      org::Input in = org::LoadOrganizerData(db, tnc, lists, org::Options{});
      in.hasGroupTypes = !in.placedRows.empty();
      in.mode = in.hasGroupTypes ? org::Mode::NoCol : org::Mode::Todos;
      org::Callbacks quiet;
      const org::Output out = org::runOrganizer(in, quiet);
      if (!out.ran) {
        std::fprintf(stderr, "el organizador no ha hecho ninguna colocación\n");
        return 3;
      }
      org::SaveOrganizerResult(db, tnc, out);
    }
    db.close();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
  return 0;
}
