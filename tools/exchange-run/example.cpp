// exchange-example FOLDER: writes the example school's exchange tables into
// FOLDER (made when missing) through the program's own engine. scripts/make-example
// runs it to renew examples/OTEMP.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "sample.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("uso: exchange-example CARPETA\n", stderr);
    return 2;
  }
  try {
    std::filesystem::create_directories(argv[1]);
    tarvel::exchange::sample::writeSchool(argv[1], tarvel::exchange::sample::exampleSchool());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
