# The organiser's property test: random courses through organiser-run, each
# result checked by an independent checker (gen/), plus the checker's own tests.
find_package(nlohmann_json REQUIRED)

add_library(organiser_testgen STATIC
  ${CMAKE_CURRENT_LIST_DIR}/gen/course_gen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gen/result_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gen/tool_runner.cpp)
target_include_directories(organiser_testgen PUBLIC ${CMAKE_CURRENT_LIST_DIR}/gen)
target_link_libraries(organiser_testgen PUBLIC nlohmann_json::nlohmann_json tarvel_text)

add_executable(organiser_property_checker_test ${CMAKE_CURRENT_LIST_DIR}/property_checker_test.cpp)
target_link_libraries(organiser_property_checker_test PRIVATE organiser_testgen GTest::gtest_main)
gtest_discover_tests(organiser_property_checker_test)

if(TARGET organiser-run)
  add_executable(organiser_property_test ${CMAKE_CURRENT_LIST_DIR}/property_test.cpp)
  target_compile_definitions(organiser_property_test PRIVATE ORGANISER_RUN="$<TARGET_FILE:organiser-run>"
                             ORGANISER_CASES="${CMAKE_CURRENT_LIST_DIR}/gen/cases")
  target_link_libraries(organiser_property_test PRIVATE organiser_testgen GTest::gtest_main)
  add_dependencies(organiser_property_test organiser-run)
  gtest_discover_tests(organiser_property_test PROPERTIES TIMEOUT 600)
endif()

# Shrinks a failing course to a small case (run by hand, not a test).
add_executable(organiser-minimise ${CMAKE_CURRENT_LIST_DIR}/gen/minimise.cpp)
target_link_libraries(organiser-minimise PRIVATE organiser_testgen)
# Checks one saved answer of organiser-run (run by hand).
add_executable(organiser-check ${CMAKE_CURRENT_LIST_DIR}/gen/check_main.cpp)
target_link_libraries(organiser-check PRIVATE organiser_testgen)
# Writes generated courses for comparing two builds (scripts/organiser-sameness).
add_executable(organiser-gen ${CMAKE_CURRENT_LIST_DIR}/gen/gen_main.cpp)
target_link_libraries(organiser-gen PRIVATE organiser_testgen)

# The answers of organiser-run, compared with the checksums recorded in
# answers.sha256 (heavy courses included when TARVEL_EXAMPLES_DIR holds
# them). Not in the sanitizer tree: there the heavy courses would take
# minutes, and the property test already runs the same courses.
if(TARGET organiser-run AND NOT TARVEL_SANITIZE)
  add_test(NAME organiser_same_answers
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/same_answers.sh $<TARGET_FILE:organiser-run>
                   $<TARGET_FILE:organiser-gen> ${CMAKE_SOURCE_DIR}
                   ${TARVEL_EXAMPLES_DIR}/organiser-heavy)
  set_tests_properties(organiser_same_answers PROPERTIES TIMEOUT 900)
endif()
