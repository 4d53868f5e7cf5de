# The dBase engine on a student table of 100,000 rows, with python3-dbfread
# timed on the same file as a reference.
if(TARGET tarvel_dbase)
  add_executable(bench_dbase ${CMAKE_CURRENT_LIST_DIR}/bench_dbase.cpp)
  target_link_libraries(bench_dbase PRIVATE tarvel_dbase benchmark::benchmark)
  target_compile_definitions(bench_dbase PRIVATE
    TARVEL_DBFREAD_REFERENCE="${CMAKE_CURRENT_LIST_DIR}/dbfread_reference.py")
endif()
