# The import of an exchange folder of 2,000 students and the export back.
if(TARGET tarvel_exchange AND TARGET exchange_sample)
  add_executable(bench_exchange ${CMAKE_CURRENT_LIST_DIR}/bench_exchange.cpp)
  target_link_libraries(bench_exchange PRIVATE tarvel_exchange exchange_sample benchmark::benchmark)
endif()
