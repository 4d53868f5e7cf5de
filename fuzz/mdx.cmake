tarvel_fuzz_target(fuzz_mdx fuzz_mdx.cpp tarvel_dbase)
