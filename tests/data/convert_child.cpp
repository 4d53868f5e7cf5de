// The opening of an older data folder as the data folder dialog makes it once
// the user has accepted the conversion, for the sweeps that run it on a
// failing disk and kill it:
//
//   convert_child DATA_FOLDER
//
// Exit status: 0 converted; 2 the conversion failed (the message on standard
// error); 3 the folder is not an older one; 64 a wrong command line.
#include <cstdio>
#include <exception>

#include "data/datafolder.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "uso: convert_child CARPETA\n");
    return 64;
  }
  try {
    tarvel::dbase::Database db;
    if (tarvel::data::openDataFolder(db, argv[1]) != tarvel::data::FolderLayout::M2) {
      std::fprintf(stderr, "la carpeta no tiene el formato M2\n");
      return 3;
    }
    tarvel::data::convertM2Tables(db, argv[1]);
    db.close();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
  return 0;
}
