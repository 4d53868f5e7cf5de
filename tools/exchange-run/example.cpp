// exchange-example FOLDER [STUDENTS COURSES SUBJECTS]: writes the example
// school's exchange tables into FOLDER (made when missing) through the
// program's own engine, or with the three numbers a generated school of that
// size (for measuring and for the import's kill test). scripts/make-example
// runs it to renew examples/OTEMP.
#include <cstdio>
#include <exception>
#include <cstdlib>
#include <filesystem>

#include "sample.hpp"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 5) {
    std::fputs("uso: exchange-example CARPETA [ALUMNOS CURSOS ASIGNATURAS]\n", stderr);
    return 2;
  }
  namespace sample = tarvel::exchange::sample;
  try {
    std::filesystem::create_directories(argv[1]);
    sample::writeSchool(argv[1], argc == 5 ? sample::generatedSchool(std::atoi(argv[2]), std::atoi(argv[3]),
                                                                     std::atoi(argv[4]))
                                           : sample::exampleSchool());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
