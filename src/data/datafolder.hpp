// Data folders: opening one with its layout test, converting an older "M2"
// folder, the first group counts, and copying a folder under a new name.
// The dialogs that drive these live in the program; here are the operations
// and the texts they show.
#pragma once

#include <string>

#include "dbase/dbase.hpp"

namespace tarvel::data {

// Texts of the data folder dialog and of "Salvar datos como".
inline constexpr const char* kUnknownFormat = "Formato de datos desconocido";
inline constexpr const char* kAskConvertM2 = "Datos versión M2 ¿Transformar?";
// Before the message of a failure that came once the older tables were
// converted, while the rest of the table set was being made.
inline constexpr const char* kConvertedNotCompleted =
    "Los datos se han transformado, pero el juego de tablas se completará la próxima vez que se abra la carpeta: ";
inline constexpr const char* kPathTooLong = "La ruta de la carpeta de datos es demasiado larga";
inline constexpr const char* kSaveAsCaption = "Alojar los datos en carpeta ...";
inline constexpr const char* kSaveAsPrompt = "Nombre de la carpeta:";
inline constexpr const char* kSaveAsInitial = "Nuevos datos";
inline constexpr const char* kEmptyFolderName = "Debe escribir un nombre para la carpeta.";
inline constexpr const char* kFolderExists = "Esta carpeta ya existe ¿Continuar?";
inline constexpr const char* kFolderNotCreated = "No se puede crear la carpeta de datos ";

// Longest data folder path, trailing separator included, in characters.
inline constexpr int kMaxDataFolderLength = 259;
// Students per group and per division in the first group counts.
inline constexpr int kStudentsPerGroup = 30;

// True when the folder, with its trailing separator, fits in a data folder
// path of kMaxDataFolderLength characters.
bool fitsDataFolder(const std::string& folder);

enum class FolderLayout {
  Current,        // cursos has 38 fields
  M2,             // cursos has 6 fields: the older layout, to be converted
  MissingCursos,  // no cursos.dbf
  Unknown,        // cursos with any other number of fields
  TooLong,        // the path does not fit; the connection was not touched
};

// Opens a data folder as the data folder dialog does: a path that does not
// fit is refused before anything changes; otherwise the connection is
// pointed at the folder and the field count of cursos tells the layout.
// Creating, converting or refusing is the caller's next step.
FolderLayout openDataFolder(dbase::Database& db, const std::string& folder);

// The layout test alone, on the folder the connection is open on.
FolderLayout testFolderLayout(dbase::Database& db, const std::string& dataFolder);

// The message that refuses a folder of this layout (Current and M2 are not
// refused; they give "").
std::string refusalMessage(FolderLayout layout);

// Rebuilds cursos, asigcur and alum of an older folder in the current layout
// (rows carried over field by field; a table whose .dbf or .mdx is missing is
// left as it is), then completes the table set with createTables. The
// rebuilt tables are made aside and swapped in together: after a failure or
// a kill the folder holds the older tables as they were (and opens as an
// older folder again once its leftovers are cleared) or every one of them
// converted. The older tables are opened for reading only, for exclusive
// use. Database and file errors propagate; one that comes after the swap,
// from createTables, begins with kConvertedNotCompleted.
void convertM2Tables(dbase::Database& db, const std::string& dataFolder);

// The first estimate of groups and divisions of every course and subject,
// at kStudentsPerGroup students each. The connection must be open on the
// data folder.
void computeGroupCounts(dbase::Database& db);

// What "Salvar datos como" does with a typed name before copying (an
// existing folder judged once what killed writers left beside it is
// cleared or put back).
enum class SaveAsCheck {
  EmptyName,   // show kEmptyFolderName
  SameFolder,  // the open folder itself (in any letter case): do nothing
  Exists,      // ask kFolderExists
  New,
};
// The target folder for a typed name: programFolder + name + separator.
std::string saveAsTarget(const std::string& programFolder, const std::string& name);
SaveAsCheck checkSaveAsName(const std::string& programFolder, const std::string& dataFolder,
                            const std::string& name);
// Whether two folder paths name the same folder (letter case ignored).
bool sameFolder(const std::string& a, const std::string& b);

struct SaveAsResult {
  bool ok = false;
  std::string message;  // why it failed, for the user
};
// Closes the connection (every close checked), copies every .dbf, .mdx and
// .dbt file of the source folder into the target (replacing files of the
// same names, in whatever letter case) and points the connection at the
// target. The copy is built aside whole, an existing target's other entries
// carried over, and takes the target's name in one step once it is on the
// disk: after a failure or a kill the target is the old folder (or none) or
// the whole copy, never a mix. When the folder cannot be made or a close,
// copy, sync or rename fails, the connection is open on the source folder
// again, the source and the target are as they were, and the result says
// why. With no source folder (none open) nothing happens and the result is
// a failure without message.
SaveAsResult saveDataFolderAs(dbase::Database& db, const std::string& sourceFolder,
                              const std::string& targetFolder);

}  // namespace tarvel::data
