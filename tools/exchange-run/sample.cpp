/*
 * Builds a school's exchange tables through the dbase engine and makes the School values that feed
 * them: a fixed small school and a generated one from three sizes. writeSchool opens a Database on
 * the folder and creates every table layout first, with grupt, grupost and aulat only when the
 * School's flags ask for them. It then fills the tables one at a time with a Writer, closes the
 * database and renames the files to capitals. A Writer wraps one Table: row() posts the pending
 * row before appending, and done() posts the last row and closes. Both school makers are
 * deterministic: names and subject choices come from a running serial or index, so the same
 * arguments give the same school.
 */
#include "sample.hpp"

#include <cstdio>
#include <filesystem>

#include "dbase/dbase.hpp"

namespace tarvel::exchange::sample {

namespace fs = std::filesystem;
using dbase::FieldDef;
using dbase::FieldType;
using dbase::IndexDef;

namespace {

// A String field of the given width with no decimals; every text column of the layouts below is
// made with it.
FieldDef text(const char* name, int width) { return {name, FieldType::String, width, 0}; }

// A numbered field name: slot("ASIG", 3) gives "ASIG3". The student layout uses it for ASIG1 to
// ASIG20 and DIV1 to DIV20.
std::string slot(const char* family, int k) { return family + std::to_string(k); }

// Appends rows through the engine, one setter per field.
class Writer {
 public:
  // Opens a table that must already have been created in db; writeSchool creates every layout
  // before making any Writer.
  Writer(dbase::Database& db, const char* name) : t_(&db) {
    t_.setTableName(name);
    t_.open();
  }
  Writer& row() {
    // A row appended earlier is still being edited, so it is posted here before the next append.
    // On the first call the table is in Browse, and the row is appended at once.
    if (t_.state() != dbase::Table::State::Browse) t_.post();
    t_.append();
    return *this;
  }
  // Writes into the row opened by the last row(); the field name must exist in the table's layout.
  Writer& set(const std::string& field, const std::string& value) {
    t_.field(field).setString(value);
    return *this;
  }
  Writer& number(const std::string& field, double value) {
    t_.field(field).setFloat(value);
    return *this;
  }
  Writer& logical(const std::string& field, bool value) {
    t_.field(field).setBoolean(value);
    return *this;
  }
  // Posts the last row and closes the table, its close checked. Without it
  // (an error on the way) the table's own destructor drops the last row.
  void done() {
    // Uses the same check as row(), so a table that was given no rows is closed without a post.
    if (t_.state() != dbase::Table::State::Browse) t_.post();
    t_.close();
  }

 private:
  dbase::Table t_;
};

// grupt and grupost share this layout, indexed on a four-character ABREV.
void groupLayout(dbase::Database& db, const char* name) {
  db.createTable(name,
                 {text("ABREV", 4), text("TURNO", 1), text("NIVEL", 5), text("CURSO", 3), text("GRUPO", 2)},
                 {{"ABREV", "ABREV"}});
}

// The administration program names its files in capitals.
void upperCaseFiles(const fs::path& folder) {
  // Renames each entry whose name changes when put in capitals, for example asignomt.dbf to
  // ASIGNOMT.DBF; names already in capitals are left as they are.
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    std::string upper = name;
    // The byte goes through unsigned char so that bytes above 127 never reach toupper as negative
    // values.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper != name) fs::rename(entry.path(), folder / upper);
  }
}

}  // namespace

void writeSchool(const std::string& folder, const School& s) {
  dbase::Database db;
  // The engine finds its tables through the Path parameter; the folder has to exist beforehand.
  db.addParam("Path=" + folder);
  db.open();
  // Each createTable takes the field list and then the index tags as pairs of tag name and key
  // field.
  db.createTable("asignomt", {text("COD", 4), text("NOMBRE", 40), text("CODLARGO", 8), text("DEPART", 4)},
                 {{"COD", "COD"}});
  db.createTable("cursost",
                 {text("ABREV", 3), text("TURNO", 1), text("NIVEL", 5), text("CURSO", 3), text("NOMBRE", 40)},
                 {{"ABREV", "ABREV"}});
  // HORAS is a Float of width 5 with one decimal, enough for values such as 4.0.
  db.createTable("asigcurt",
                 {text("NIVEL", 5), text("CURSO", 3), text("ASIG", 4), {"HORAS", FieldType::Float, 5, 1}},
                 {{"ASIG", "ASIG"}});
  if (s.withGrupt) groupLayout(db, "grupt");
  if (s.withGrupost) groupLayout(db, "grupost");
  db.createTable("proft", {text("ABREV", 4), text("NOMBRE", 40), text("DEPART", 40)}, {{"ABREV", "ABREV"}});
  if (s.withAulat) {
    db.createTable("aulat",
                   {text("ABREV", 4), text("NOMBRE", 40), text("EDIFICIO", 1), {"PLAZAS", FieldType::SmallInt, 3, 0}},
                   {{"ABREV", "ABREV"}});
  }
  // Holds eight fixed fields, then twenty ASIG slots of width 4, twenty DIV slots of width 1 and
  // the OBSERVA memo, which adds the .DBT file.
  std::vector<FieldDef> student = {text("EXPED", 20), text("NOMBRE", 50), text("TURNO", 1),
                                   text("NIVEL", 5),  text("CURSO", 3),   text("GRUPO", 2),
                                   text("OPCION", 1), {"REPITE", FieldType::Boolean, 1, 0}};
  for (int k = 1; k <= 20; ++k) student.push_back(text(slot("ASIG", k).c_str(), 4));
  for (int k = 1; k <= 20; ++k) student.push_back(text(slot("DIV", k).c_str(), 1));
  student.push_back({"OBSERVA", FieldType::Memo, 10, 0});
  // alumnost has two tags, one on EXPED and one on NOMBRE.
  db.createTable("alumnost", student, {{"EXPED", "EXPED"}, {"NOMBRE", "NOMBRE"}});

  {
    // Each Writer lives in its own block, so its Table is destroyed before the next one opens and
    // before db.close().
    Writer w(db, "asignomt");
    // CODLARGO is filled; DEPART is left blank in each row.
    for (const Subject& x : s.subjects) w.row().set("COD", x.cod).set("NOMBRE", x.nombre).set("CODLARGO", x.codlargo);
    w.done();
  }
  {
    Writer w(db, "cursost");
    for (const Course& x : s.courses)
      w.row().set("ABREV", x.abrev).set("TURNO", x.turno).set("NIVEL", x.nivel).set("CURSO", x.curso).set("NOMBRE", x.nombre);
    w.done();
  }
  {
    Writer w(db, "asigcurt");
    for (const CourseSubject& x : s.courseSubjects)
      w.row().set("NIVEL", x.nivel).set("CURSO", x.curso).set("ASIG", x.asig).number("HORAS", x.horas);
    w.done();
  }
  // Groups go into grupt only when that table was created; grupost keeps its layout with no rows
  // written here.
  if (s.withGrupt) {
    Writer w(db, "grupt");
    for (const Group& x : s.groups)
      w.row().set("ABREV", x.abrev).set("TURNO", x.turno).set("NIVEL", x.nivel).set("CURSO", x.curso).set("GRUPO", x.grupo);
    w.done();
  }
  {
    Writer w(db, "proft");
    for (const Teacher& x : s.teachers) w.row().set("ABREV", x.abrev).set("NOMBRE", x.nombre).set("DEPART", x.depart);
    w.done();
  }
  if (s.withAulat) {
    Writer w(db, "aulat");
    for (const Room& x : s.rooms)
      w.row().set("ABREV", x.abrev).set("NOMBRE", x.nombre).set("EDIFICIO", x.edificio).number("PLAZAS", 30);
    w.done();
  }
  {
    Writer w(db, "alumnost");
    for (const Student& x : s.students) {
      w.row().set("EXPED", x.exped).set("NOMBRE", x.nombre).set("TURNO", x.turno).set("NIVEL", x.nivel)
          .set("CURSO", x.curso).set("GRUPO", x.grupo).set("OPCION", x.opcion).logical("REPITE", x.repite);
      // At most the first twenty codes are written, one per ASIG slot; the DIV slots and OBSERVA
      // are left unset.
      for (std::size_t k = 0; k < x.asig.size() && k < 20; ++k) w.set(slot("ASIG", static_cast<int>(k) + 1), x.asig[k]);
    }
    w.done();
  }
  // The database is closed before the renames, so the engine has finished with the files under
  // their lower-case names.
  db.close();
  upperCaseFiles(folder);
}

School exampleSchool() {
  School s;
  s.subjects = {
      {"LEN", "Lengua Castellana y Literatura", "LENGUA"}, {"MAT", "Matemáticas", "MATEMAT"},
      {"ING", "Inglés", "INGLES"},                         {"FRA", "Francés", "FRANCES"},
      {"HIS", "Geografía e Historia", "GEOHIST"},          {"BIO", "Biología y Geología", "BIOGEO"},
      {"FYQ", "Física y Química", "FISQUIM"},              {"EDF", "Educación Física", "EDFISICA"},
      {"MUS", "Música", "MUSICA"},                         {"PLA", "Educación Plástica y Visual", "PLASTICA"},
      {"REL", "Religión", "RELIGION"},                     {"VAL", "Valores Éticos", "VALORES"},
      {"LAT", "Latín", "LATIN"},                           {"ECO", "Economía", "ECONOMIA"},
      {"TEC", "Tecnología", "TECNOLOG"},
  };
  // 1º de ESO in both shifts shares its subject list: Asigcurt rows name a
  // course by level and year only.
  s.courses = {{"1EM", "M", "ESO", "1", "1º ESO (mañana)"},
               {"1ET", "T", "ESO", "1", "1º ESO (tarde)"},
               {"4EM", "M", "ESO", "4", "4º ESO (mañana)"}};
  // Weekly hours for each subject of 1º and 4º ESO. They become asigcurt rows keyed by level and
  // year, so 1EM and 1ET share the first list.
  const std::vector<std::pair<const char*, double>> first = {
      {"LEN", 4}, {"MAT", 4}, {"ING", 4}, {"HIS", 3}, {"BIO", 3}, {"EDF", 2},
      {"MUS", 2}, {"PLA", 2}, {"FRA", 2}, {"REL", 1}, {"VAL", 1}};
  const std::vector<std::pair<const char*, double>> fourth = {
      {"LEN", 3}, {"MAT", 4}, {"ING", 4}, {"HIS", 3}, {"EDF", 2}, {"FYQ", 3}, {"BIO", 3},
      {"LAT", 3}, {"ECO", 3}, {"TEC", 3}, {"REL", 1}, {"VAL", 1}, {"FRA", 2}};
  for (const auto& [asig, horas] : first) s.courseSubjects.push_back({"ESO", "1", asig, horas});
  for (const auto& [asig, horas] : fourth) s.courseSubjects.push_back({"ESO", "4", asig, horas});
  s.groups = {{"1EMA", "M", "ESO", "1", "A"}, {"1EMB", "M", "ESO", "1", "B"},
              {"1ETA", "T", "ESO", "1", "A"}, {"4EMA", "M", "ESO", "4", "A"},
              {"4EMB", "M", "ESO", "4", "B"}};
  s.teachers = {{"NUIB", "Núñez Ibáñez, Begoña", "Lengua Castellana y Literatura"},
                {"PEMA", "Peña Martín, Álvaro", "Matemáticas"},
                {"GOCA", "González Castaño, Inés", "Inglés"},
                {"MUSA", "Muñoz Sáez, Jesús", "Geografía e Historia"},
                {"RORU", "Rodríguez Ruiz, María José", "Biología y Geología"},
                {"ALOR", "Alonso Ordóñez, Raúl", "Educación Física"},
                {"FEAG", "Fernández Agüero, Lucía", "Música"},
                {"LOCE", "López Cerdeño, Ángel", "Física y Química"}};
  s.rooms = {{"A01", "Aula 1", "A"}, {"A02", "Aula 2", "A"}, {"A03", "Aula 3", "A"},
             {"LAB", "Laboratorio de Ciencias", "B"}, {"GIM", "Gimnasio", "C"},
             {"MUS", "Aula de Música", "B"}};

  const char* surnames[] = {"García", "Martínez", "López", "Sánchez", "Pérez", "Gómez", "Martín",
                            "Jiménez", "Ruiz", "Hernández", "Díaz", "Moreno", "Muñoz", "Álvarez",
                            "Romero", "Alonso", "Gutiérrez", "Navarro", "Torres", "Domínguez",
                            "Vázquez", "Ramos", "Gil", "Ramírez", "Serrano", "Blanco", "Núñez",
                            "Peña", "Castaño", "Ibáñez", "Ordóñez", "Agüero"};
  const char* given[] = {"Lucía", "Hugo", "Sofía", "Martín", "María", "Pablo", "Martina", "Álvaro",
                         "Paula", "Adrián", "Julia", "Iñigo", "Valeria", "Mario", "Begoña", "Ramón",
                         "Noelia", "Joaquín", "Aitana", "Rubén", "Inés", "Óscar", "Nuria", "Íker"};
  // The serial runs across all courses, so expediente numbers never repeat: serial 0 gives
  // "20260001" and serial 59 gives "20260060".
  int serial = 0;
  auto add = [&](const Course& c, int count) {
    for (int i = 0; i < count; ++i, ++serial) {
      Student st;
      char exped[16];
      std::snprintf(exped, sizeof exped, "2026%04d", serial + 1);
      st.exped = exped;
      // Names are picked by modular steps over the 32 surnames and the 24 given names. Serial 5
      // gives surnames[3], surnames[26] and given[1]: "Sánchez Núñez, Hugo".
      st.nombre = std::string(surnames[(serial * 7) % 32]) + " " + surnames[(serial * 11 + 3) % 32] + ", " +
                  given[(serial * 5) % 24];
      st.turno = c.turno;
      st.nivel = c.nivel;
      st.curso = c.curso;
      // Serials 3, 10, 17 and so on are repeaters.
      st.repite = serial % 7 == 3;
      // Every third serial, starting at 0, takes VAL instead of REL at the end of its list.
      const bool religion = serial % 3 != 0;
      // Both first-year courses take this branch, and their opcion stays empty. Serial 1 adds FRA
      // (1 % 4 == 1), giving ten codes with REL.
      if (c.curso == "1") {
        st.asig = {"LEN", "MAT", "ING", "HIS", "BIO", "EDF", "MUS", "PLA"};
        if (serial % 4 == 1) st.asig.push_back("FRA");
      } else {
        // Option A: sciences; option B: humanities.
        st.opcion = serial % 2 ? "A" : "B";
        st.asig = {"LEN", "MAT", "ING", "HIS", "EDF"};
        if (st.opcion == "A") {
          st.asig.insert(st.asig.end(), {"FYQ", "BIO", "TEC"});
        } else {
          // Option B takes FRA on multiples of 4 and TEC otherwise. Serial 38 gives LEN MAT ING
          // HIS EDF LAT ECO TEC, then REL because 38 % 3 == 2.
          st.asig.insert(st.asig.end(), {"LAT", "ECO", serial % 4 == 0 ? "FRA" : "TEC"});
        }
      }
      st.asig.push_back(religion ? "REL" : "VAL");
      s.students.push_back(std::move(st));
    }
  };
  // Sixty students in all: serials 0 to 23 go to 1EM, 24 to 37 to 1ET and 38 to 59 to 4EM.
  add(s.courses[0], 24);
  add(s.courses[1], 14);
  add(s.courses[2], 22);
  return s;
}

School generatedSchool(int students, int courses, int subjectsPerCourse) {
  School s;
  // Makes twice as many subjects as each course takes, coded by index: k = 7 gives "S07".
  for (int k = 0; k < subjectsPerCourse * 2; ++k) {
    char cod[16];
    std::snprintf(cod, sizeof cod, "S%02d", k);
    s.subjects.push_back({cod, std::string("Asignatura número ") + cod, cod});
  }
  for (int c = 0; c < courses; ++c) {
    // Course c gets the abbreviation "c+1" followed by C. Odd c is the afternoon shift "T". The
    // first half (c < courses / 2) is ESO and the rest BACH: with 4 courses, 1C and 2C are ESO and
    // 3C and 4C are BACH.
    Course course{std::to_string(c + 1) + "C", c % 2 ? "T" : "M", c < courses / 2 ? "ESO" : "BACH",
                  std::to_string(c + 1), "Curso " + std::to_string(c + 1)};
    s.courses.push_back(course);
    for (int k = 0; k < subjectsPerCourse; ++k)
      s.courseSubjects.push_back({course.nivel, course.curso, s.subjects[static_cast<std::size_t>(k + c % 2)].cod, 3});
    // Each course gets groups A, B and C, named like "1CA"; students are left without a GRUPO.
    for (const char* g : {"A", "B", "C"}) s.groups.push_back({course.abrev + g, course.turno, course.nivel, course.curso, g});
  }
  // Teachers (60) and rooms (40) are fixed counts, whatever the arguments.
  for (int k = 0; k < 60; ++k) s.teachers.push_back({"P" + std::to_string(k), "Profesor Núñez " + std::to_string(k), "Departamento"});
  for (int k = 0; k < 40; ++k) s.rooms.push_back({"A" + std::to_string(k), "Aula " + std::to_string(k), "A"});
  for (int i = 0; i < students; ++i) {
    // Students are dealt round-robin: with 3 courses, student 4 goes to course 1.
    const Course& c = s.courses[static_cast<std::size_t>(i % courses)];
    Student st;
    st.exped = std::to_string(100000 + i);
    st.nombre = "Alumno Peñalver Ibáñez " + std::to_string(i);
    st.turno = c.turno;
    st.nivel = c.nivel;
    st.curso = c.curso;
    // Option B falls on multiples of 3 and repeaters on multiples of 11, so student 0 is both.
    st.opcion = i % 3 ? "A" : "B";
    st.repite = i % 11 == 0;
    // Repeats the offset used for the course's asigcurt rows, so each student lists exactly its
    // course's subjects, capped at the twenty ASIG slots.
    for (int k = 0; k < subjectsPerCourse && k < 20; ++k)
      st.asig.push_back(s.subjects[static_cast<std::size_t>(k + (i % courses) % 2)].cod);
    s.students.push_back(std::move(st));
  }
  return s;
}

}  // namespace tarvel::exchange::sample
