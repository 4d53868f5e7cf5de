// The generated course of the types screen's benchmarks: 40 types, each the
// six common subjects and three optional ones, so that the moves and the
// opening are measured on the same shape.
#pragma once

#include <string>
#include <vector>

namespace tarvel::bench {

inline const char* const kCourse = "MESO1";
inline const std::vector<std::string> kCommon = {"LCL", "MAT", "ING", "GEH", "BYG", "EF"};
inline const std::vector<std::string> kOptional = {"FRA", "RMAT", "ALE", "TEC", "PLA",
                                                   "MUS", "INF", "REL", "VAL", "LAT"};

// The subject set of type t (0 to 39).
inline std::vector<std::string> typeSubjects(int t) {
  std::vector<std::string> s = kCommon;
  s.push_back(kOptional[t % 10]);
  s.push_back(kOptional[(t / 10 + t % 10 + 1) % 10]);
  s.push_back(kOptional[(t / 10 + t % 10 + 4) % 10]);
  return s;
}

}  // namespace tarvel::bench
