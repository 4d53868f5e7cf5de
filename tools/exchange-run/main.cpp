// exchange-run: the import and the export without a window, on the same code
// as the program's dialogs.
//
//   exchange-run import EXCHANGE_DIR DATA_DIR   makes DATA_DIR from the exchange folder
//   exchange-run export DATA_DIR EXCHANGE_DIR   exports DATA_DIR into the exchange folder
//
// The export opens DATA_DIR as the program does (see openDataFolder below).
// Prints what the program would show (after an import, the values it had to
// cut). Exit status: 0 done; 1 the exchange or data tables were refused
// (nothing written); 2 a write, sync, copy or rename failed (the operation
// did not end: see WriteError in exchange.hpp); 64 a wrong command line.
// Messages go to stderr.
#include <cstdio>
#include <exception>
#include <string>

#include "data/datafolder.hpp"
#include "data/tableset.hpp"
#include "dbase/dbase.hpp"
#include "exchange/exchange.hpp"
#include "platform/files.hpp"

namespace {

// Opens the data folder as the program's data folder dialog does: a folder
// of another layout is refused, and a table that another dBase program saved
// without its index file gets its tags again, its rows kept (a missing table
// is made empty). The working tables keep their rows: the export copies
// conex as it was saved. What cannot be rebuilt is refused before anything
// is written, so that exit status 2 stays the mark of a failed write.
void openDataFolder(tarvel::dbase::Database& db, const std::string& folder) {
  namespace data = tarvel::data;
  namespace files = tarvel::files;
  using tarvel::exchange::ExchangeError;
  const data::FolderLayout layout = data::openDataFolder(db, folder);
  if (layout == data::FolderLayout::M2)
    throw ExchangeError("La carpeta de datos «" + folder +
                        "» es de la versión M2: ábrala en el programa para transformarla");
  if (layout != data::FolderLayout::Current) throw ExchangeError(data::refusalMessage(layout) + ": «" + folder + "»");
  const std::string dataFolder = files::withSeparator(folder);
  for (const data::TableLayout& t : data::tableSet()) {
    if (!files::fileExists(files::join(dataFolder, t.dbfName())) ||
        files::fileExists(files::join(dataFolder, t.mdxName())))
      continue;
    tarvel::dbase::Table look(&db);
    look.setTableName(t.fileName);
    look.setReadOnly(true);
    look.open();
    for (const tarvel::dbase::IndexDef& tag : t.indexes)
      if (look.fieldIndex(tag.field) < 0)
        throw ExchangeError("La tabla «" + t.fileName + "» de la carpeta de datos no tiene el campo «" +
                            tag.field + "»");
  }
  try {
    data::completeTables(db, dataFolder);
  } catch (const std::exception& e) {
    throw tarvel::exchange::WriteError(e.what());
  }
}

int usage() {
  std::fputs("uso: exchange-run import CARPETA_INTERCAMBIO CARPETA_DATOS\n"
             "     exchange-run export CARPETA_DATOS CARPETA_INTERCAMBIO\n",
             stderr);
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return usage();
  const std::string command = argv[1];
  try {
    tarvel::dbase::Database db;
    if (command == "import") {
      const auto cuts = tarvel::exchange::importDataFolder(db, argv[2], argv[3]);
      std::puts(tarvel::exchange::kImportDone);
      if (!cuts.empty()) std::puts(tarvel::exchange::cutValuesText(cuts).c_str());
    } else if (command == "export") {
      openDataFolder(db, argv[2]);
      tarvel::exchange::exportResults(db, argv[2], argv[3]);
      try {
        db.close();
      } catch (const std::exception& e) {
        // The data folder's grupos, rebuilt: a write that failed.
        throw tarvel::exchange::WriteError(e.what());
      }
    } else {
      return usage();
    }
  } catch (const tarvel::exchange::WriteError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  } catch (const tarvel::files::FileError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
