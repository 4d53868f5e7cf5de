# The dBase table and memo readers. The engine is built again with coverage
# instrumentation so that libFuzzer can steer into its branches, with the text
# unit it decodes and orders text through and the file unit it writes through.
set(dbase_src ${CMAKE_CURRENT_SOURCE_DIR}/../src/dbase)
add_library(tarvel_dbase_fuzz STATIC ${dbase_src}/dbase.cpp ${dbase_src}/dbf_format.cpp
            ${dbase_src}/codepage.cpp ${dbase_src}/mdx.cpp ${dbase_src}/keyexpr.cpp
            ${dbase_src}/../text/text.cpp ${dbase_src}/../platform/files.cpp
            ${dbase_src}/../platform/aside.cpp)
target_include_directories(tarvel_dbase_fuzz PUBLIC ${dbase_src}/..)
# Threads, as the file unit links them, for a batch's syncs.
target_link_libraries(tarvel_dbase_fuzz PUBLIC Threads::Threads)
target_compile_options(tarvel_dbase_fuzz PRIVATE -fsanitize=fuzzer-no-link)
tarvel_fuzz_target(fuzz_dbf fuzz_dbf.cpp tarvel_dbase_fuzz)
