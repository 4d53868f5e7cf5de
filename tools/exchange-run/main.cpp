// exchange-run: the import and the export without a window, on the same code
// as the program's dialogs.
//
//   exchange-run import EXCHANGE_DIR DATA_DIR   makes DATA_DIR from the exchange folder
//   exchange-run export DATA_DIR EXCHANGE_DIR   exports DATA_DIR into the exchange folder
//
// Prints what the program would show; on an error prints its message on
// stderr and exits with 1 (2 for a wrong command line).
#include <cstdio>
#include <exception>
#include <string>

#include "data/tableset.hpp"
#include "dbase/dbase.hpp"
#include "exchange/exchange.hpp"

namespace {

int usage() {
  std::fputs("uso: exchange-run import CARPETA_INTERCAMBIO CARPETA_DATOS\n"
             "     exchange-run export CARPETA_DATOS CARPETA_INTERCAMBIO\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return usage();
  const std::string command = argv[1];
  try {
    tarvel::dbase::Database db;
    if (command == "import") {
      tarvel::exchange::importDataFolder(db, argv[2], argv[3]);
      std::puts(tarvel::exchange::kImportDone);
    } else if (command == "export") {
      tarvel::data::pointConnectionAt(db, argv[2]);
      tarvel::exchange::exportResults(db, argv[2], argv[3]);
    } else {
      return usage();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
