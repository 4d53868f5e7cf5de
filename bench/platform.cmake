# The data grid on a students table of 10,000 rows.
if(TARGET tarvel_platform AND TARGET tarvel_data)
  add_executable(bench_grid ${CMAKE_CURRENT_LIST_DIR}/bench_grid.cpp)
  target_link_libraries(bench_grid PRIVATE tarvel_platform tarvel_data benchmark::benchmark)
  add_test(NAME bench_grid_smoke
           COMMAND bench_grid --benchmark_filter=/100$ --benchmark_min_time=0.001)
  set_tests_properties(bench_grid_smoke PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endif()
