// The state that the screens share: the program and data folders, the one
// database connection, the chosen course and the line-editing target. The
// main window owns it and hands it to every screen it creates, so that no
// screen needs the main window itself; tests build one of their own.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "dbase/dbase.hpp"

class QMenu;

namespace tarvel::data {

struct SharedState {
  std::string ProgramFolder;  // the current directory at start, with its separator
  std::string DataFolder;     // the open data folder, with its separator; "" = none
  std::string DataName;       // the data folder as captions show it
  int Step = 0;

  // The chosen course; CourseTnc "" = none chosen.
  std::string CourseTurno;
  std::string CourseNivel;
  std::string CourseCurso;
  std::string CourseTnc;

  // Line editing: the table of the grid that last had the focus (cleared by
  // a screen whose table goes), the deposit of the last deleted line, and
  // the N a new line takes.
  dbase::Table* CurTable = nullptr;
  std::unique_ptr<dbase::Table> DepositTable;
  int SavedN = 0;

  dbase::Database Database;

  // The line-editing menu every data grid of the course-data screens shows
  // (owned by the main window; none in tests that do not need it).
  QMenu* PopupMenu1 = nullptr;

  // The out-of-memory message of the organiser ("MEMORIA INSUFICIENTE " and
  // a place tag); does nothing until the main window sets it.
  std::function<void(const std::string&)> ReportMemInsuf = [](const std::string&) {};

  bool courseChosen() const { return !CourseTnc.empty(); }
};

}  // namespace tarvel::data
