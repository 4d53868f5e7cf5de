# The work by hand on the types screen: moves back and forth, each with the
# refresh it ends with.
if(TARGET tarvel_grouping AND TARGET types_run_lib)
  add_executable(bench_moves ${CMAKE_CURRENT_LIST_DIR}/bench_moves.cpp)
  target_link_libraries(bench_moves PRIVATE tarvel_grouping types_run_lib benchmark::benchmark)
  add_test(NAME bench_moves_smoke COMMAND bench_moves --benchmark_min_time=0.001 --benchmark_filter=Smoke)
endif()
