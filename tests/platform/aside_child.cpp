// Drives the write-aside unit for its fault and kill tests.
//
//   aside_child set FOLDER SOURCE     replaces FOLDER/a.dbf (in whatever
//                                     letter case) with a copy of SOURCE and
//                                     adds FOLDER/nuevo.txt, as one set
//   aside_child folder TARGET SOURCE  builds TARGET again aside: its entries
//                                     carried over but a.dbf, which becomes a
//                                     copy of SOURCE
//
// Exit status 0 when done, 2 with the message on stderr when it failed.
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/aside.hpp"

namespace fs = std::filesystem;
using namespace tarvel::files;

int main(int argc, char** argv) {
  if (argc != 4) return 64;
  try {
    if (std::strcmp(argv[1], "set") == 0) {
      SwapSet set(argv[2]);
      set.copyIn(argv[3], "a.dbf");
      writeWholeFile(set.at() / "nuevo.txt", "nuevo\n", "nuevo.txt");
      set.commit();
    } else if (std::strcmp(argv[1], "folder") == 0) {
      AsideFolder folder(argv[2], argv[2]);
      folder.carryOver({"a.dbf"});
      copyWholeFile(argv[3], folder.at() / "a.dbf");
      folder.commit();
    } else {
      return 64;
    }
  } catch (const FileError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
  return 0;
}
