# Opening the students and subjects-of-the-course screens on a large course.
if(TARGET tarvel_screens)
  add_executable(bench_screens ${CMAKE_CURRENT_LIST_DIR}/bench_screens.cpp)
  target_link_libraries(bench_screens PRIVATE tarvel_screens benchmark::benchmark)
  add_test(NAME bench_screens_smoke
           COMMAND bench_screens --benchmark_filter=/200$ --benchmark_min_time=0.001)
  set_tests_properties(bench_screens_smoke PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endif()
