// The table set of a data folder: the one definition of the twelve tables
// (file names, fields in order, widths, index tags) that every unit uses, the
// composed keys, and the creation and completion of the set in a folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dbase/dbase.hpp"

namespace tarvel::data {

// Subject slots of a student, type or placed type (ASIG1..ASIG20).
inline constexpr int kSubjectSlots = 20;
// Groups of a course with their own student limit (NMAXAL1..NMAXAL30).
inline constexpr int kGroupSlots = 30;
// The widest dBase character field; wider requests are cut to it.
inline constexpr int kMaxTextWidth = 254;

// The twelve tables, in the order in which createTables treats them.
enum class TableId {
  NomAsg,
  Cursos,
  Grupos,
  Prof,
  Aulas,
  AsigCur,
  Alum,
  Tipos,
  Tipos2,
  TipGrup,
  TipGrup2,
  Conex,
};

struct TableLayout {
  TableId id;
  std::string fileName;    // lower-case, without extension: "nomasg"
  std::string tableName;   // name the table is created under: "NomAsg"
  std::vector<dbase::FieldDef> fields;
  std::vector<dbase::IndexDef> indexes;
  // Working tables (tipos2, tipgrup2, conex) start empty whenever the set is
  // opened.
  bool working = false;
  bool hasMemo = false;

  std::string dbfName() const { return fileName + ".dbf"; }
  std::string mdxName() const { return fileName + ".mdx"; }
  std::string dbtName() const { return fileName + ".dbt"; }
};

// All twelve, in createTables order.
const std::vector<TableLayout>& tableSet();
const TableLayout& tableLayout(TableId id);

// Names of a family of repeated fields: familyName("ASIG%d", 3) == "ASIG3".
std::string familyName(const char* format, int k);
inline std::string asigField(int k) { return familyName("ASIG%d", k); }
inline std::string divField(int k) { return familyName("DIV%d", k); }
inline std::string conField(int k) { return familyName("CON%d", k); }
inline std::string nmaxalField(int k) { return familyName("NMAXAL%d", k); }

// Composed keys, from field texts as read (without trailing blanks), joined
// with no separator.
std::string makeTnc(std::string_view turno, std::string_view nivel, std::string_view curso);
std::string makeTncg(std::string_view tnc, std::string_view grupo);
std::string makeTncCon(std::string_view tnc, std::string_view con);
// The subject code blank-padded to 4 characters, ".", the division: "MAT .A".
std::string makeAsigDiv(std::string_view asig, std::string_view div);

// Points the connection at a data folder: close (which closes every table
// opened through it), what killed writers left in the folder cleared or put
// back (and the folder itself put back when it was stepped aside), database
// name "Tarvel", driver "STANDARD", the one parameter "Path=" + folder,
// open. The folder may be given with or without its trailing separator, and
// in the program's Windows form.
void pointConnectionAt(dbase::Database& db, const std::string& folder);

// Creates in the data folder every table of the set whose .dbf is missing,
// gives a .dbf whose .mdx is missing its tags again (its rows stay), and
// re-creates tipos2, tipgrup2 and conex empty. The connection must be open on
// the folder. Database errors propagate; tables already created stay.
void createTables(dbase::Database& db, const std::string& dataFolder);

// The same without re-creating the working tables: every missing table
// created, every .dbf without its .mdx given its tags again, and every other
// file left as it is. For work on a folder as it was saved, without the
// program's screens (which fill the working tables again).
void completeTables(dbase::Database& db, const std::string& dataFolder);

// Adds the tags GRUPO and OPCION to alum when it lacks them (GRUPO first).
// Opens alum for exclusive use: a DbError when it is in use elsewhere.
void completeAlumTags(dbase::Database& db);

}  // namespace tarvel::data
