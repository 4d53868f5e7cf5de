#include "data/datafolder.hpp"

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "data/tableset.hpp"
#include "platform/aside.hpp"
#include "platform/files.hpp"
#include "text/text.hpp"

namespace tarvel::data {

using dbase::Database;
using dbase::Table;

namespace {

bool hasExtension(const std::string& name, const char* ext) {
  const size_t n = std::char_traits<char>::length(ext);
  return name.size() > n && files::equalsNoCase(std::string_view(name).substr(name.size() - n), ext);
}

void copyText(Table& from, Table& to, const std::string& name) {
  to.field(name).setString(from.field(name).asString());
}
void copyInt(Table& from, Table& to, const std::string& name) {
  to.field(name).setInteger(from.field(name).asInteger());
}
void copyBool(Table& from, Table& to, const std::string& name) {
  to.field(name).setBoolean(from.field(name).asBoolean());
}

// One older table and how its rows come over into the current layout.
struct Conversion {
  const TableLayout& layout;
  std::function<void(Table&, Table&)> copyRow;
};

// Rebuilds one older table in the current layout as a new table of the
// connection `aside`, reading the old one through `db` for reading only (a
// writer's open could mend its files, and its close write its index, in the
// data folder itself). The old table stays held in `held` so that nobody
// writes it before the new one takes its place.
void convertTable(Database& db, Database& aside, const Conversion& c, std::vector<std::unique_ptr<Table>>& held) {
  aside.createTable(c.layout.fileName, c.layout.fields, c.layout.indexes);
  held.push_back(std::make_unique<Table>(&db));
  Table& oldTable = *held.back();
  oldTable.setTableName(c.layout.fileName);
  oldTable.setReadOnly(true);
  oldTable.openExclusive();
  Table newTable(&aside);
  newTable.setTableName(c.layout.fileName);
  newTable.open();
  for (oldTable.first(); !oldTable.eof(); oldTable.next()) {
    newTable.append();
    c.copyRow(oldTable, newTable);
    newTable.post();
  }
  newTable.close();
}

// An error of the engine on a table being built names the table's file in
// the hidden folder, which is gone by the time the user reads the message:
// the message names the file of the data folder it was to replace.
std::string namingTheFolder(std::string message, const std::filesystem::path& hidden) {
  const std::string from = hidden.string();
  const std::string to = hidden.parent_path().string();
  for (std::size_t at = message.find(from); at != std::string::npos; at = message.find(from, at + to.size()))
    message.replace(at, from.size(), to);
  return message;
}

}  // namespace

bool fitsDataFolder(const std::string& folder) {
  return text::width(files::withSeparator(folder)) <= static_cast<size_t>(kMaxDataFolderLength);
}

FolderLayout openDataFolder(Database& db, const std::string& folder) {
  if (!fitsDataFolder(folder)) return FolderLayout::TooLong;
  pointConnectionAt(db, files::withoutSeparator(folder));
  return testFolderLayout(db, files::withSeparator(folder));
}

FolderLayout testFolderLayout(Database& db, const std::string& dataFolder) {
  if (!files::fileExists(files::join(dataFolder, "cursos.dbf"))) return FolderLayout::MissingCursos;
  int fields;
  {
    Table cursos(&db);
    cursos.setTableName("cursos");
    cursos.open();
    fields = cursos.fieldCount();
    cursos.close();
  }
  if (fields == 38) return FolderLayout::Current;
  if (fields == 6) return FolderLayout::M2;
  return FolderLayout::Unknown;
}

std::string refusalMessage(FolderLayout layout) {
  switch (layout) {
    case FolderLayout::Current:
    case FolderLayout::M2:
      return {};
    case FolderLayout::TooLong:
      return kPathTooLong;
    case FolderLayout::MissingCursos:
    case FolderLayout::Unknown:
      break;
  }
  return kUnknownFormat;
}

void convertM2Tables(Database& db, const std::string& dataFolder) {
  const std::vector<Conversion> conversions = {
      {tableLayout(TableId::Cursos),
       [](Table& o, Table& n) {
         copyInt(o, n, "N");
         for (const char* f : {"ABREV", "TURNO", "NIVEL", "CURSO", "TNC"}) copyText(o, n, f);
       }},
      {tableLayout(TableId::AsigCur),
       [](Table& o, Table& n) {
         copyInt(o, n, "N");
         copyText(o, n, "TNC");
         copyText(o, n, "ASIG");
         n.field("HORAS").setFloat(o.field("HORAS").asFloat());
         copyBool(o, n, "CUENTA");
         copyBool(o, n, "MOSTRAR");
         copyInt(o, n, "CONTADOR");
       }},
      {tableLayout(TableId::Alum),
       [](Table& o, Table& n) {
         copyInt(o, n, "N");
         for (const char* f : {"EXPED", "NOMBRE", "GRUPO", "TNC", "OPCION"}) copyText(o, n, f);
         copyBool(o, n, "REPITE");
         n.field("ANULAR").setBoolean(false);
         for (int k = 1; k <= kSubjectSlots; ++k) {
           copyText(o, n, asigField(k));
           copyText(o, n, divField(k));
         }
       }},
  };

  // The three tables are built aside and take their names together: a kill
  // or a failure leaves the older folder as it was, which the next opening
  // offers to convert again, or every table converted; never cursos of one
  // layout beside alum of the other, which would open as current.
  {
    files::SwapSet set(db.folder());
    Database aside;
    std::vector<std::unique_ptr<Table>> held;
    try {
      // The set's commit puts every file built there on the disk, side by
      // side, before any takes its name.
      files::SwapSet::DeferredSyncs writesLater(set);
      aside.setDatabaseName("Tarvel");
      aside.clearParams();
      aside.addParam("Path=" + set.at().string());
      aside.open();
      for (const Conversion& c : conversions) {
        if (files::fileExists(files::join(dataFolder, c.layout.dbfName())) &&
            files::fileExists(files::join(dataFolder, c.layout.mdxName())))
          convertTable(db, aside, c, held);
      }
      aside.close();
    } catch (const dbase::DbError& e) {
      throw dbase::DbError(namingTheFolder(e.what(), set.at()));
    } catch (const files::FileError& e) {
      throw files::FileError(namingTheFolder(e.what(), set.at()));
    }
    // Let go before the swap: once the new tables are in, nothing may fail.
    for (auto& t : held) t->close();
    set.commit();
  }

  // Every later step expects the whole table set. The converted tables are
  // in by now, and the next opening of the folder completes the set.
  try {
    createTables(db, dataFolder);
  } catch (const dbase::DbError& e) {
    throw dbase::DbError(kConvertedNotCompleted + std::string(e.what()));
  } catch (const files::FileError& e) {
    throw files::FileError(kConvertedNotCompleted + std::string(e.what()));
  }
}

void computeGroupCounts(Database& db) {
  Table cursos(&db), alum(&db), asigcur(&db);
  cursos.setTableName("Cursos");
  alum.setTableName("ALUM");
  asigcur.setTableName("Asigcur");
  cursos.open();
  alum.open();
  asigcur.open();

  auto selectCourse = [&](const std::string& tnc) {
    alum.clearFilter();
    alum.setFilter("TNC", tnc);
    return alum.recordCount();
  };
  auto setLimits = [](Table& t, int groups) {
    t.field("MAXALUM").setInteger(kStudentsPerGroup);
    for (int k = 1; k <= kGroupSlots; ++k)
      t.field(nmaxalField(k)).setInteger(k <= groups ? kStudentsPerGroup : 0);
  };

  for (cursos.first(); !cursos.eof(); cursos.next()) {
    const int groups = selectCourse(cursos.field("TNC").asString()) / kStudentsPerGroup + 1;
    cursos.edit();
    cursos.field("NGRUP").setInteger(groups);
    setLimits(cursos, groups);
    cursos.post();
  }

  std::vector<int> slots;
  for (int k = 1; k <= kSubjectSlots; ++k) slots.push_back(alum.field(asigField(k)).index());

  for (asigcur.first(); !asigcur.eof(); asigcur.next()) {
    const std::string subject = asigcur.field("ASIG").asString();
    const int groups = selectCourse(asigcur.field("TNC").asString()) / kStudentsPerGroup + 1;
    int takers = 0;
    for (alum.first(); !alum.eof(); alum.next()) {
      for (int index : slots) {
        if (alum.field(index).asString() == subject) ++takers;
      }
    }
    const int divisions = takers / kStudentsPerGroup + 1;
    asigcur.edit();
    asigcur.field("NDIV").setInteger(divisions);
    asigcur.field("NPROF").setInteger(divisions);
    setLimits(asigcur, groups);
    asigcur.post();
  }

  cursos.close();
  alum.close();
  asigcur.close();
}

std::string saveAsTarget(const std::string& programFolder, const std::string& name) {
  return files::withSeparator(files::join(programFolder, name));
}

bool sameFolder(const std::string& a, const std::string& b) {
  if (files::equalsNoCase(files::withSeparator(a), files::withSeparator(b))) return true;
  std::error_code ec;
  return std::filesystem::equivalent(files::toLocal(a), files::toLocal(b), ec);
}

SaveAsCheck checkSaveAsName(const std::string& programFolder, const std::string& dataFolder,
                            const std::string& name) {
  if (name.empty()) return SaveAsCheck::EmptyName;
  const std::string target = saveAsTarget(programFolder, name);
  if (sameFolder(target, dataFolder)) return SaveAsCheck::SameFolder;
  // A folder of that name stepped aside by a killed writer is back before
  // the user is asked about it (or not).
  files::clearLeftoversAt(target);
  if (files::directoryExists(target)) return SaveAsCheck::Exists;
  return SaveAsCheck::New;
}

SaveAsResult saveDataFolderAs(Database& db, const std::string& sourceFolder,
                              const std::string& targetFolder) {
  // With no data folder open there is nothing to copy, and no other
  // folder's files may stand in for it.
  if (sourceFolder.empty()) return {false, {}};
  const std::string target = files::withSeparator(targetFolder);
  if (!fitsDataFolder(target)) return {false, kPathTooLong};
  namespace fs = std::filesystem;
  std::error_code ec;
  // What killed writers left beside the target and in it goes or comes back
  // first: the folder found is the one the user was asked about.
  const fs::path place = files::clearLeftoversAt(target);
  if (!files::createDirectories(place.parent_path().string())) return {false, kFolderNotCreated + target};
  const bool exists = files::directoryExists(place.string());
  if (!exists && files::fileExists(place.string())) return {false, kFolderNotCreated + target};

  std::vector<std::string> names;
  for (const std::string& name : files::listFiles(sourceFolder)) {
    if (hasExtension(name, ".dbf") || hasExtension(name, ".mdx") || hasExtension(name, ".dbt"))
      names.push_back(name);
  }
  // In an existing folder a copy replaces the file of its name in whatever
  // letter case, keeping that spelling; an entry of that name that is no
  // file (a folder of the user's) is not replaced, and nothing is copied.
  std::vector<std::string> spelt = names;
  if (exists) {
    for (std::string& name : spelt) {
      const fs::path found = files::findInFolder(place, name);
      if (found.empty()) continue;
      if (fs::symlink_status(found, ec).type() != fs::file_type::regular)
        return {false, "No se puede escribir el archivo " + found.string() + ": " + std::strerror(EISDIR)};
      name = found.filename().string();
    }
  }

  // The copy is built aside whole, the target's other entries carried over,
  // and takes the target's name in one step once it is on the disk: after a
  // kill or a failure the target is the old folder (or none) or the whole
  // copy, never tables of two folders side by side.
  try {
    // Closing writes every open table's index, so the files copied are whole.
    db.close();
    files::AsideFolder folder(place, "«" + place.string() + "»");
    if (exists) folder.carryOver(names);
    {
      files::SyncBatch batch;
      for (std::size_t i = 0; i < names.size(); ++i)
        folder.copyIn(files::toLocal(files::join(sourceFolder, names[i])), spelt[i]);
      batch.commit();
    }
    folder.commit();
  } catch (const std::exception& e) {
    try {
      pointConnectionAt(db, sourceFolder);
    } catch (...) {
    }
    return {false, e.what()};
  }
  pointConnectionAt(db, target);
  return {true, {}};
}

}  // namespace tarvel::data
