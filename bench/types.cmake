# The types screen: opening it on a course (load and the refresh chain) and a
# recount of the students.
if(TARGET tarvel_grouping AND TARGET types_run_lib)
  add_executable(bench_types ${CMAKE_CURRENT_LIST_DIR}/bench_types.cpp)
  target_link_libraries(bench_types PRIVATE tarvel_grouping types_run_lib benchmark::benchmark)
  add_test(NAME bench_types_smoke COMMAND bench_types --benchmark_min_time=0.001)
endif()
