# A full run from the organiser's window (load from the tables, the window,
# the run, the save) against the engine alone and organiser-run on the same
# course.
if(TARGET tarvel_organiser_window AND TARGET organiser_testgen AND TARGET organiser-run)
  add_executable(bench_organiser_window ${CMAKE_CURRENT_LIST_DIR}/bench_organiser_window.cpp)
  target_include_directories(bench_organiser_window PRIVATE ${CMAKE_SOURCE_DIR}/tests/organiser)
  target_compile_definitions(bench_organiser_window PRIVATE ORGANISER_RUN="$<TARGET_FILE:organiser-run>")
  target_link_libraries(bench_organiser_window PRIVATE tarvel_organiser_window organiser_json
                        organiser_testgen benchmark::benchmark)
  add_dependencies(bench_organiser_window organiser-run)
  add_test(NAME bench_organiser_window_smoke
           COMMAND bench_organiser_window --benchmark_filter=/60$ --benchmark_min_time=0.001)
  set_tests_properties(bench_organiser_window_smoke PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endif()
