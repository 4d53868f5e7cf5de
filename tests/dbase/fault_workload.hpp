// The work that the engine's fault sweep runs on a failing disk, and what
// the tables must hold after any number of its steps: shared by the child
// that does the work (fault_child.cpp) and the test that judges what it
// left (test_faults.cpp). Two tables: "alumnos", with five tags (one
// descending) over accented text, and "notas", with a memo field.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dbase/dbase.hpp"

namespace tarvel::dbase::faults {

struct Alumno {
  int n = 0;
  std::string exped, nombre, tnc;
  int nalum = 0;
  bool deleted = false;
};

struct Nota {
  int id = 0;
  std::string asig, texto;
  bool deleted = false;
};

// Every record of each table in physical order, deleted ones included.
struct Model {
  std::vector<Alumno> alumnos;
  std::vector<Nota> notas;
};

inline const std::vector<FieldDef>& alumnosFields() {
  static const std::vector<FieldDef> f = {{"N", FieldType::SmallInt},
                                          {"EXPED", FieldType::String, 8},
                                          {"NOMBRE", FieldType::String, 30},
                                          {"TNC", FieldType::String, 9},
                                          {"NALUM", FieldType::SmallInt}};
  return f;
}
inline const std::vector<IndexDef>& alumnosTags() {
  static const std::vector<IndexDef> t = {
      {"N", "N"}, {"EXPED", "EXPED"}, {"NOMBRE", "NOMBRE"}, {"TNC", "TNC"}, {"NALUM", "NALUM", true}};
  return t;
}
inline const std::vector<FieldDef>& notasFields() {
  static const std::vector<FieldDef> f = {
      {"ID", FieldType::SmallInt}, {"ASIG", FieldType::String, 4}, {"TEXTO", FieldType::Memo}};
  return f;
}
inline const std::vector<IndexDef>& notasTags() {
  static const std::vector<IndexDef> t = {{"ID", "ID"}, {"ASIG", "ASIG"}};
  return t;
}

inline Alumno alumno(int n) {
  static const char* const names[] = {"Núñez Peña, Íñigo", "Ávila Ruiz, Óscar", "Muñoz Díaz, Ángela",
                                      "Ibáñez Ortiz, Úrsula", "Zúñiga Gil, Eñe", "Álvarez Mora, Élia"};
  static const char* const tncs[] = {"1ESOMÚS", "2BACÉTIC", "1ESOÑ", "3ESOA"};
  Alumno a;
  a.n = n;
  a.exped = "E" + std::to_string(1000 + n);
  a.nombre = std::string(names[n % 6]) + " " + std::to_string(n);
  a.tnc = tncs[n % 4];
  a.nalum = (n * 7) % 11;
  return a;
}

inline Nota nota(int id) {
  static const char* const asigs[] = {"MÚS", "ÉTIC", "Ñ", "INGL"};
  Nota x;
  x.id = id;
  x.asig = asigs[id % 4];
  // Some memos longer than a block of the memo file.
  x.texto = "Nota " + std::to_string(id) + ": " + std::string(id % 3 == 0 ? 700 : 40, static_cast<char>('a' + id % 26));
  return x;
}

enum class Op { AppendAlumno, AppendNota, EditAlumno, EditNota, DeleteAlumno, RecallAlumno, Flush, Reopen, EmptyNotas, Close };

struct Step {
  Op op;
  int arg = 0;  // the N or ID of the row the step makes or changes
};

// Steps written as letters, comma-separated: A5 appends alumno 5, N4 nota 4;
// E2 edits alumno 2, M1 the memo of nota 1; D3 deletes alumno 3 and R3
// gives it back (a new row with its values, as the deposit table does);
// F flushes both tables, O closes and opens them again, Z empties notas,
// C closes both.
inline std::vector<Step> parseSteps(const std::string& spec) {
  std::vector<Step> out;
  std::size_t at = 0;
  while (at < spec.size()) {
    std::size_t end = spec.find(',', at);
    if (end == std::string::npos) end = spec.size();
    const std::string item = spec.substr(at, end - at);
    at = end + 1;
    if (item.empty()) continue;
    Step s{Op::Close};
    switch (item[0]) {
      case 'A': s.op = Op::AppendAlumno; break;
      case 'N': s.op = Op::AppendNota; break;
      case 'E': s.op = Op::EditAlumno; break;
      case 'M': s.op = Op::EditNota; break;
      case 'D': s.op = Op::DeleteAlumno; break;
      case 'R': s.op = Op::RecallAlumno; break;
      case 'F': s.op = Op::Flush; break;
      case 'O': s.op = Op::Reopen; break;
      case 'Z': s.op = Op::EmptyNotas; break;
      default: s.op = Op::Close; break;
    }
    if (item.size() > 1) s.arg = std::stoi(item.substr(1));
    out.push_back(s);
  }
  return out;
}

// What a setup leaves before the work: rows the work then changes.
inline Model initialModel() {
  Model m;
  for (int n = 1; n <= 4; ++n) m.alumnos.push_back(alumno(n));
  for (int id = 1; id <= 3; ++id) m.notas.push_back(nota(id));
  return m;
}

// The sweep's work: every kind of change, with a flush, a close and open,
// and an emptying between them, ending with the closes.
inline const char* const kWorkload = "A5,N4,E2,A6,M1,D3,F,A7,R3,N5,O,E6,D1,N6,Z,N7,A8,M7,C";

inline Alumno edited(Alumno a) {
  a.nombre = "Ñ " + a.nombre;
  a.nalum += 20;
  return a;
}
inline std::string editedText(int id) { return "Cambiada la nota " + std::to_string(id) + " (ÚLTIMA)"; }

// What a step that succeeded changed.
inline void apply(Model& m, const Step& s) {
  const auto liveAlumno = [&m](int n) -> Alumno* {
    for (Alumno& a : m.alumnos)
      if (!a.deleted && a.n == n) return &a;
    return nullptr;
  };
  switch (s.op) {
    case Op::AppendAlumno: m.alumnos.push_back(alumno(s.arg)); break;
    case Op::AppendNota: m.notas.push_back(nota(s.arg)); break;
    case Op::EditAlumno:
      if (Alumno* a = liveAlumno(s.arg)) *a = edited(*a);
      break;
    case Op::EditNota:
      for (Nota& x : m.notas)
        if (!x.deleted && x.id == s.arg) x.texto = editedText(s.arg);
      break;
    case Op::DeleteAlumno:
      if (Alumno* a = liveAlumno(s.arg)) a->deleted = true;
      break;
    case Op::RecallAlumno:
      for (auto it = m.alumnos.rbegin(); it != m.alumnos.rend(); ++it)
        if (it->deleted && it->n == s.arg) {
          Alumno back = *it;
          back.deleted = false;
          m.alumnos.push_back(back);
          break;
        }
      break;
    case Op::EmptyNotas: m.notas.clear(); break;
    case Op::Flush:
    case Op::Reopen:
    case Op::Close: break;
  }
}

// The table set's own changes, in order: tipos2 made again over an old one
// with other fields (memo and a descending tag now), conex made again
// without tags over one that had them, a new table, the index of a table
// that lost its .mdx made again, a table deleted and one renamed.
inline const std::vector<FieldDef>& newTipos2Fields() {
  static const std::vector<FieldDef> f = {{"N", FieldType::SmallInt},
                                          {"TNC", FieldType::String, 9},
                                          {"NALUM", FieldType::SmallInt},
                                          {"ASIGS", FieldType::Memo}};
  return f;
}
inline const std::vector<IndexDef>& newTipos2Tags() {
  static const std::vector<IndexDef> t = {{"N", "N"}, {"TNC", "TNC"}, {"NALUM", "NALUM", true}};
  return t;
}
inline const std::vector<IndexDef>& nombreTags() {
  static const std::vector<IndexDef> t = {{"N", "N"}, {"NOMBRE", "NOMBRE"}};
  return t;
}
inline std::vector<std::function<void()>> createSteps(Database& db) {
  return {
      [&db] { db.createTable("tipos2", newTipos2Fields(), newTipos2Tags()); },
      [&db] { db.createTable("conex", {{"TNC", FieldType::String, 9}, {"CON", FieldType::String, 3}}, {}); },
      [&db] { db.createTable("nuevo", {{"N", FieldType::SmallInt}, {"NOMBRE", FieldType::String, 20}}, nombreTags()); },
      [&db] { db.rebuildIndexes("huerfana", nombreTags()); },
      [&db] { db.deleteTable("borrar"); },
      [&db] { db.renameTable("viejo", "renombrado"); },
  };
}

}  // namespace tarvel::dbase::faults
