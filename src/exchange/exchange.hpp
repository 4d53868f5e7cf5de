// The exchange with the administration program: the import of a new data
// folder from the dBase tables it leaves in the exchange folder, and the
// export of the results back into them.
//
// Both work in two phases so that bad input damages nothing. The import reads
// and checks every exchange table it needs (files, fields, their kinds, every
// row) before it touches the data folder; the export opens and checks every
// exchange table it will write before the first write. Exchange tables are
// read through read-only opens: reading never changes a byte of them. The
// write phases build their result aside (platform/aside.hpp) and report
// every failed write, sync, copy or rename (WriteError): the import then
// leaves the old data folder as it was, the export the exchange folder.
// Both first clear or put back what a killed writer left in the folders
// they read and write.
//
// Exchange folders are given as local paths (files::toLocal of "C:\OTEMP").
// Plain C++, no Qt.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "dbase/dbase.hpp"

namespace tarvel::exchange {

// The exchange folder as the program names it.
inline constexpr const char* kExchangeFolder = "C:\\OTEMP";

// Texts of the import.
inline constexpr const char* kImportCaption = "Alojar los datos en carpeta ...";
inline constexpr const char* kImportPrompt = "Nombre de la carpeta:";
inline constexpr const char* kImportInitial = "Nueva Carpeta";
inline constexpr const char* kImportDone = "Proceso terminado";

// A fault of the exchange folder's tables found before anything was written;
// what() is a Spanish message naming the table and the field where there is
// one. Errors of the engine (dbase::DbError) may come too.
class ExchangeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A write, sync, copy or rename that failed (a full disk, a failing device)
// once the checks had passed: the operation did not end, and what() says
// why. The import then leaves its data folder as it was, the export the
// exchange folder (grupos of the data folder may have been rebuilt); when
// even putting the old data back failed, what() says where they are.
class WriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value that the import had to cut to the width of its field in the data
// folder: the exchange table and field, the row's key, the value as read
// and as stored. The export gives the whole value back wherever the data
// folder still holds its cut form.
struct CutValue {
  std::string table, field, key, full, stored;
};
// The list shown after "Proceso terminado" (empty when nothing was cut).
inline constexpr const char* kCutValuesHeading =
    "Estos valores no cabían en la carpeta de datos y se han recortado:";
std::string cutValuesText(const std::vector<CutValue>& cuts);

// --- Import ------------------------------------------------------------------

// One value of an exchange row as the import reads it.
struct Value {
  std::string text;     // fields read as text (a numeric, logical or date field as its text)
  double number = 0;    // HORAS
  bool logical = false; // REPITE
};
using Rows = std::vector<std::vector<Value>>;

// Every row the import copies, read and checked. Each table's values come in
// the order of its field list (see exchange.cpp); grupt and aulat are empty
// when their files are missing.
struct ExchangeData {
  Rows asigNomt, cursost, asigcurt, grupt, proft, aulat, alumnost;
  bool hasGrupt = false, hasAulat = false;
  std::vector<CutValue> cuts;  // in table and row order
};

// Reads the exchange tables (after putting back the tables of an export
// cut short): the five required ones must exist, every field
// the copies read must be there with a kind it can be read as, and every
// value must fit its field in the data folder (hours that are a number of
// the field's size; codes that stay distinct when cut). An ExchangeError
// names the exchange table, the field, the row and the value otherwise.
// Nothing else is written anywhere.
ExchangeData readExchange(const std::string& exchangeFolder);

// Whether an import into this folder replaces an existing one, judged once
// what killed writers left beside it (the folder itself stepped aside) and
// in it is cleared or put back: the question before an import asks about
// the folder the import will then find.
bool replacesFolder(const std::string& dataFolder);

// Makes the data folder from what readExchange read. The new folder is
// built aside, under a hidden name beside it: the table set created and
// filled by the six copies, the first group counts, the other files of an
// existing folder (a deposit table, notes) carried over. Only once it is
// whole and on the disk does it take the folder's name, in one step, and the
// old folder goes; a kill at any moment leaves the old folder as it was or
// the complete new one, and at most a hidden leftover that the next start
// or opening of the folder clears. When the disk cannot confirm the swap,
// the old folder is swapped back before the failure. The connection is
// closed first and, on success, pointed at the new folder. ExchangeError
// when the folder's place cannot be made; WriteError for a failing write
// (the old folder is then in place and the connection back where it was).
void writeDataFolder(dbase::Database& db, const ExchangeData& data, const std::string& dataFolder);

// Both of the above: the import without its dialogs. Returns the values cut.
std::vector<CutValue> importDataFolder(dbase::Database& db, const std::string& exchangeFolder,
                                       const std::string& dataFolder);

// --- Export ------------------------------------------------------------------

// Rebuilds grupos of the data folder the connection is open on from tipgrup
// and cursos: one row for each distinct TNCG of tipgrup whose course is in
// cursos, N 1, 2, 3 ... in TNCG order. No table is left open.
void RebuildGroupsTable(dbase::Database& db);

// Makes `destination` an exact copy of `source`; false when the copy could
// not be made (the destination then keeps what it had). Program paths.
bool CopyFileBytes(const std::string& destination, const std::string& source);

// What one export did, for the tool and the tests.
struct ExportReport {
  std::vector<std::string> tablesWritten;  // exchange tables, in step order
  std::vector<std::string> filesCopied;    // names of the byte copies made
};

// The export of the data folder the connection is open on into the exchange
// folder: the data folder's tables it reads are checked (their fields and the
// tags it orders by), every exchange table a step will write is held and
// checked (an ExchangeError or DbError then, with nothing written); then
// grupos is rebuilt, and every table the export writes is built aside in one
// set (copies of the exchange tables merged in their order, grupost emptied
// and refilled, the four files copied) that takes the tables' names
// together: after a failure (WriteError) the exchange folder is as it was,
// after a kill it is the old one or the whole new one once its leftovers are
// cleared. Missing exchange files are passed over.
ExportReport exportResults(dbase::Database& db, const std::string& dataFolder,
                           const std::string& exchangeFolder);

}  // namespace tarvel::exchange
