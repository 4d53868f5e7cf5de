// The fixture of the program's window tests: a temporary program folder made
// the current directory, the main window on it, dialogs answered by script,
// and helpers to make data folders and to drive modal windows.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/controla.hpp"
#include "app/datos.hpp"
#include "data/tableset.hpp"
#include "dbase/dbase.hpp"
#include "platform/dialogs.hpp"
#include "platform/files.hpp"
#include "platform/help.hpp"
#include "platform/shaped_button.hpp"

namespace tarvel::app::test {

namespace fs = std::filesystem;

// One row of a table as field names and their texts ("T" for a true boolean).
using FieldTexts = std::vector<std::pair<std::string, std::string>>;

// Appends the rows to the table of db's folder; `then` sees the table still open.
inline void appendRows(dbase::Database& db, const char* table, const std::vector<FieldTexts>& rows,
                       const std::function<void(dbase::Table&)>& then = {}) {
  dbase::Table t(&db);
  t.setTableName(table);
  t.open();
  for (const FieldTexts& row : rows) {
    t.append();
    for (const auto& [f, v] : row) {
      if (t.field(f).type() == dbase::FieldType::Boolean) {
        t.field(f).setBoolean(v == "T");
      } else {
        t.field(f).setString(v);
      }
    }
    t.post();
  }
  if (then) then(t);
}

struct Course {
  int n;
  std::string abrev, turno, nivel, curso, tnc;
};

// Runs fn on the next modal window of type T as soon as it is shown. Gives
// up after a few seconds, so a window that never comes fails the test rather
// than hanging it.
template <class T>
void whenModal(std::function<void(T*)> fn) {
  auto* timer = new QTimer;
  auto ticks = std::make_shared<int>(0);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, fn, ticks] {
    if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      fn(w);
    } else if (++*ticks > 1000) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "no modal window of the expected kind appeared";
    }
  });
  timer->start();
}

// Closes every modal window as soon as it shows, while it lives: the data
// folder dialog is cancelled, any other window closed.
class ModalCloser {
 public:
  ModalCloser() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [] {
      auto* f = qobject_cast<ui::Form*>(QApplication::activeModalWidget());
      if (!f) return;
      if (auto* d = qobject_cast<TDatosForm*>(f))
        d->BSalir()->click();
      else
        f->close();
    });
    timer_.start();
  }
  ~ModalCloser() { timer_.stop(); }

 private:
  QTimer timer_;
};

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    root_ = fs::temp_directory_path() / ("tarvel-app-" + std::to_string(rd()));
    fs::create_directories(root_);
    oldCwd_ = fs::current_path();
    fs::current_path(root_);
    main_ = std::make_unique<TControlaForm>();
    main_->show();
  }

  void TearDown() override {
    main_.reset();
    fs::current_path(oldCwd_);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  TControlaForm& w() { return *main_; }

  // A data folder of the current layout under the program folder, with
  // these courses; returns its path with the separator.
  std::string makeDataFolder(const std::string& name, const std::vector<Course>& courses = {}) {
    const std::string folder = (root_ / name).string() + "/";
    fs::create_directories(folder);
    dbase::Database db;
    data::pointConnectionAt(db, folder);
    data::createTables(db, folder);
    dbase::Table t(&db);
    t.setTableName("cursos");
    t.open();
    for (const Course& c : courses) {
      t.append();
      t.field("N").setInteger(c.n);
      t.field("ABREV").setString(c.abrev);
      t.field("TURNO").setString(c.turno);
      t.field("NIVEL").setString(c.nivel);
      t.field("CURSO").setString(c.curso);
      t.field("TNC").setString(c.tnc);
      t.post();
    }
    return folder;
  }

  // Opens a data folder the way a successful step 1 leaves it, without the
  // dialog.
  void openFolder(const std::string& folder) {
    data::pointConnectionAt(w().Database, folder);
    w().DataFolder = folder;
    w().DataName = folder;
  }

  void chooseCourse(const std::string& tnc) { w().CourseTnc = tnc; }

  QStringList shownTexts() const { return dialogs_.texts(); }

  fs::path root_;
  fs::path oldCwd_;
  ui::ScriptedDialogs dialogs_;
  ui::RecordingHelp help_;
  std::unique_ptr<TControlaForm> main_;
};

inline const QString kFolderMsg = QString::fromUtf8(kNeedDataFolder);
inline const QString kCourseMsg = QString::fromUtf8(kNeedCourse);

}  // namespace tarvel::app::test
