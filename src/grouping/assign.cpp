// The group assignment: the group types say how many students of which kind
// sit in which group; this gives each student of the course his group and
// divisions, first come (record order of alum) first served (N order of the
// group types).
#include <algorithm>

#include "grouping/rows.hpp"
#include "grouping/types.hpp"

namespace tarvel::grouping {

using dbase::Table;
using namespace detail;

void TypesLogic::AssignStudentsToGroups(bool flag) {
  auto alum = openTable("ALUM.DBF", {}, true);
  auto placed = openTable("TIPGRUP2.DBF", "N", true);

  struct Placed {
    int room = 0;
    std::string opcion;  // trimmed
    bool repite = false;
    std::string grupo;
    std::array<std::string, kSlots> asig;
    std::array<std::string, kSlots> div;
    int codes = 0;
  };
  // The room of every group type, however many the course has.
  std::vector<Placed> rows;
  {
    const SlotFields pf(*placed);
    for (placed->first(); !placed->eof(); placed->next()) {
      Placed p;
      p.room = placed->field("NALUM").asInteger();
      p.opcion = trimBoth(placed->field("OPCION").asString());
      p.repite = placed->field("REPITE").asBoolean();
      p.grupo = placed->field("GRUPO").asString();
      p.asig = readSlots(*placed, pf.asig);
      p.div = readSlots(*placed, pf.div);
      p.codes = static_cast<int>(nonEmpty(p.asig).size());
      rows.push_back(std::move(p));
    }
  }
  placed->close();

  const SlotFields af(*alum);
  const int fGrupo = alum->fieldIndex("GRUPO"), fOp = alum->fieldIndex("OPCION");
  const int fRep = alum->fieldIndex("REPITE");
  for (alum->first(); !alum->eof(); alum->next()) {
    const auto slots = readSlots(*alum, af.asig);
    const auto oldDiv = readSlots(*alum, af.div);
    const std::string oldGrupo = alum->field(fGrupo).asString();
    std::string grupo = flag ? std::string() : oldGrupo;
    std::array<std::string, kSlots> div = flag ? std::array<std::string, kSlots>{} : oldDiv;

    const std::string op = trimBoth(alum->field(fOp).asString());
    const bool rep = alum->field(fRep).asBoolean();
    const std::vector<std::string> codes = nonEmpty(slots);
    Placed* found = nullptr;
    for (Placed& p : rows) {
      if (p.room <= 0 || p.opcion != op || p.repite != rep || p.codes != static_cast<int>(codes.size()))
        continue;
      if (std::all_of(codes.begin(), codes.end(), [&](const std::string& c) {
            return std::find(p.asig.begin(), p.asig.end(), c) != p.asig.end();
          })) {
        found = &p;
        break;
      }
    }
    if (found) {
      --found->room;
      grupo = found->grupo;
      for (int a = 0; a < kSlots; ++a) {
        const auto ai = static_cast<std::size_t>(a);
        if (slots[ai].empty()) continue;
        const auto b = std::find(found->asig.begin(), found->asig.end(), slots[ai]);
        div[ai] = found->div[static_cast<std::size_t>(b - found->asig.begin())];
      }
    }
    // A student whose group and divisions come out as they were is not
    // written again: the refresh chain runs after every change.
    if (grupo == oldGrupo && div == oldDiv) continue;
    alum->edit();
    alum->field(fGrupo).setString(grupo);
    for (int a = 0; a < kSlots; ++a) alum->field(af.div[static_cast<std::size_t>(a)]).setString(div[static_cast<std::size_t>(a)]);
    alum->post();
  }
  alum->close();
}

}  // namespace tarvel::grouping
