// The fault-injection tests' driver of "Salvar datos como" (the copy of a
// data folder into a new or existing folder), run with a failing disk.
//
//   saveas_child SOURCE TARGET   exit 0 when copied; 2 with the message on
//                                stderr when the copy failed
#include <cstdio>

#include "data/datafolder.hpp"
#include "data/tableset.hpp"

int main(int argc, char** argv) {
  if (argc != 3) return 64;
  tarvel::dbase::Database db;
  tarvel::data::pointConnectionAt(db, argv[1]);
  const tarvel::data::SaveAsResult r = tarvel::data::saveDataFolderAs(db, argv[1], argv[2]);
  if (!r.ok) {
    std::fprintf(stderr, "%s\n", r.message.c_str());
    return 2;
  }
  return 0;
}
