# The automatic organiser: full runs of generated courses (generator shared
# with the organiser's property test).
if(TARGET organiser_json AND TARGET organiser_testgen)
  add_executable(bench_organiser ${CMAKE_CURRENT_LIST_DIR}/bench_organiser.cpp)
  target_link_libraries(bench_organiser PRIVATE organiser_json organiser_testgen benchmark::benchmark)
  # The example courses live beside the repository, in the shared folder.
  target_compile_definitions(bench_organiser PRIVATE
                             ORGANISER_EXAMPLES="${TARVEL_EXAMPLES_DIR}")
  # Keeps the benchmark building and running; the figures come from running it by hand.
  add_test(NAME bench_organiser_smoke
           COMMAND bench_organiser --benchmark_filter=/students:60/ --benchmark_min_time=0.001)
endif()
