// The child of the engine's fault tests (test_faults.cpp), run on a failing
// disk: it works on the tables "alumnos" and "notas" of a folder as a
// program of ours does, one step after the other (fault_workload.hpp).
//
//   fault_child work FOLDER STEPS   stops at the first DbError: says on
//                                   stderr "paso K: message" (K counted
//                                   from 0), closes what it has open, each
//                                   close checked and its failure said as
//                                   well, and exits with status 2
//   fault_child all FOLDER STEPS    goes on after a failed step, saying each
//                                   one; exit status 2 when any failed
//   fault_child leave FOLDER STEPS  as `work`, inside a SyncBatch never
//                                   committed, and leaves the closes to the
//                                   destructors, which must close quietly
//   fault_child create FOLDER       the creations, removals and renames of a
//                                   table set (createSteps), stopping at the
//                                   first DbError as `work` does
//
// Exit status 0 when every step and every close went well.
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "dbase/dbase.hpp"
#include "fault_workload.hpp"
#include "platform/aside.hpp"

using namespace tarvel::dbase;
using namespace tarvel::dbase::faults;

namespace {

void say(const std::string& what, const std::exception& e) {
  std::fprintf(stderr, "%s: %s\n", what.c_str(), e.what());
}

class Worker {
 public:
  explicit Worker(const char* folder) : alumnos_(&db_), notas_(&db_) {
    db_.setDatabaseName("Tarvel");
    db_.addParam(std::string("Path=") + folder);
    db_.open();
    alumnos_.setTableName("alumnos");
    alumnos_.setIndexName("NOMBRE");  // a key that edits change, kept in order in place
    notas_.setTableName("notas");
  }

  void openBoth() {
    alumnos_.open();
    notas_.open();
  }

  void run(const Step& s) {
    switch (s.op) {
      case Op::AppendAlumno: return post(alumnos_, alumno(s.arg), true);
      case Op::AppendNota: {
        const Nota x = nota(s.arg);
        notas_.append();
        notas_.field("ID").setInteger(x.id);
        notas_.field("ASIG").setString(x.asig);
        notas_.field("TEXTO").setString(x.texto);
        return notas_.post();
      }
      case Op::EditAlumno:
        if (!find(alumnos_, "N", s.arg)) return;
        return post(alumnos_, edited(read()), false);
      case Op::EditNota:
        if (!find(notas_, "ID", s.arg)) return;
        notas_.edit();
        notas_.field("TEXTO").setString(editedText(s.arg));
        return notas_.post();
      case Op::DeleteAlumno: {
        if (!find(alumnos_, "N", s.arg)) return;
        const Alumno kept = read();
        alumnos_.remove();
        deposit_[s.arg] = kept;
        return;
      }
      case Op::RecallAlumno: {
        auto it = deposit_.find(s.arg);
        if (it == deposit_.end()) return;
        post(alumnos_, it->second, true);
        deposit_.erase(it);
        return;
      }
      case Op::Flush:
        alumnos_.flush();
        return notas_.flush();
      case Op::Reopen:
        closeBoth(true);
        return openBoth();
      case Op::EmptyNotas: return notas_.emptyTable();
      case Op::Close: return closeBoth(true);
    }
  }

  // A change that failed stays pending in its cursor, and the next move
  // would post it again: the program's user would cancel it or try again.
  void cancelPending() {
    alumnos_.cancel();
    notas_.cancel();
  }

  // Each close is tried; with `raise` the first failure is thrown once both
  // are closed, else each is said on stderr.
  void closeBoth(bool raise) {
    std::unique_ptr<DbError> first;
    for (Table* t : {&alumnos_, &notas_}) {
      try {
        t->close();
      } catch (const DbError& e) {
        if (!raise) say("cierre de «" + t->tableName() + "»", e);
        else if (!first) first = std::make_unique<DbError>(e);
      }
    }
    if (first) throw *first;
  }

 private:
  static bool find(Table& t, const char* key, int value) {
    for (t.first(); !t.eof(); t.next())
      if (t.field(key).asInteger() == value) return true;
    return false;
  }
  Alumno read() {
    Alumno a;
    a.n = alumnos_.field("N").asInteger();
    a.exped = alumnos_.field("EXPED").asString();
    a.nombre = alumnos_.field("NOMBRE").asString();
    a.tnc = alumnos_.field("TNC").asString();
    a.nalum = alumnos_.field("NALUM").asInteger();
    return a;
  }
  static void post(Table& t, const Alumno& a, bool isNew) {
    if (isNew) t.append();
    else t.edit();
    t.field("N").setInteger(a.n);
    t.field("EXPED").setString(a.exped);
    t.field("NOMBRE").setString(a.nombre);
    t.field("TNC").setString(a.tnc);
    t.field("NALUM").setInteger(a.nalum);
    t.post();
  }

  Database db_;
  Table alumnos_, notas_;
  std::map<int, Alumno> deposit_;
};

int work(const char* folder, const std::string& spec, bool stop, bool leave = false) {
  std::optional<tarvel::files::SyncBatch> batch;
  if (leave) batch.emplace();
  Worker w(folder);
  bool failed = false;
  try {
    w.openBoth();
  } catch (const DbError& e) {
    say("apertura", e);
    return 2;
  }
  const std::vector<Step> steps = parseSteps(spec);
  for (std::size_t k = 0; k < steps.size(); ++k) {
    try {
      w.run(steps[k]);
    } catch (const DbError& e) {
      say("paso " + std::to_string(k), e);
      failed = true;
      if (stop) break;
      w.cancelPending();
    }
  }
  if (!leave) w.closeBoth(false);
  return failed ? 2 : 0;
}

int create(const char* folder) {
  Database db;
  db.setDatabaseName("Tarvel");
  db.addParam(std::string("Path=") + folder);
  db.open();
  const std::vector<std::function<void()>> steps = createSteps(db);
  for (std::size_t k = 0; k < steps.size(); ++k) {
    try {
      steps[k]();
    } catch (const DbError& e) {
      say("paso " + std::to_string(k), e);
      return 2;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: fault_child work|all FOLDER STEPS | create FOLDER\n");
    return 64;
  }
  try {
    if (std::strcmp(argv[1], "create") == 0) return create(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "work") == 0) return work(argv[2], argv[3], true);
    if (argc == 4 && std::strcmp(argv[1], "all") == 0) return work(argv[2], argv[3], false);
    if (argc == 4 && std::strcmp(argv[1], "leave") == 0) return work(argv[2], argv[3], true, true);
  } catch (const std::exception& e) {
    // Not a DbError where one was due: the test takes any status but 0 and
    // 2 for a fault.
    std::fprintf(stderr, "error inesperado: %s\n", e.what());
    return 3;
  }
  return 64;
}
