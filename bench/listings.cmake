# The student listings to PDF (per group and one list, 600 students).
if(TARGET tarvel_listings)
  add_executable(bench_listings ${CMAKE_CURRENT_LIST_DIR}/bench_listings.cpp)
  target_include_directories(bench_listings PRIVATE ${PROJECT_SOURCE_DIR}/tests/listings)
  target_link_libraries(bench_listings PRIVATE tarvel_listings benchmark::benchmark)
  add_test(NAME bench_listings_smoke
           COMMAND bench_listings --benchmark_filter=PerGroupListingToPdf/60 --benchmark_min_time=0.001)
  set_tests_properties(bench_listings_smoke PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endif()
