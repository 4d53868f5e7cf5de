# The .mdx reader, linked with the coverage-instrumented engine of dbase.cmake
# (included before this file) so that libFuzzer can steer into the reader's
# branches; with the plain library it sees only this target's own code.
tarvel_fuzz_target(fuzz_mdx fuzz_mdx.cpp tarvel_dbase_fuzz)
