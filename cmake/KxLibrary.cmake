# kx_add_library(<target> SOURCES ... LINKS ...)
# One library per subsystem; the include root is src/ so that headers are
# named by their folder ("platform/rtl/Format.h", "core/uKxError.h").
function(kx_add_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_LINKS})
endfunction()

# kx_add_test(<target> SOURCES ... LINKS ... [THREADS <gtest filter>])
# One test program per subsystem, registered as two CTest tests: <target> runs every case but
# the concurrency ones, <target>.threads runs the cases THREADS matches (by default every suite
# whose name ends in "Threads") and carries the label "threads", which is what the
# ThreadSanitizer build runs. A program runs its cases in one process: a process per case costs
# more in sanitizer start-up than most cases take, and CTest still runs the programs side by side.
function(kx_add_test target)
  cmake_parse_arguments(ARG "" "THREADS" "SOURCES;LINKS" ${ARGN})
  if(NOT ARG_THREADS)
    set(ARG_THREADS "*Threads.*")
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gtest_main)
  set(environment "KX_SAMPLES_DIR=${PROJECT_SOURCE_DIR}/../shared/samples")
  add_test(NAME ${target} COMMAND ${target} --gtest_brief=1 "--gtest_filter=-${ARG_THREADS}")
  add_test(NAME ${target}.threads COMMAND ${target} --gtest_brief=1 "--gtest_filter=${ARG_THREADS}")
  set_tests_properties(${target} ${target}.threads PROPERTIES ENVIRONMENT "${environment}")
  set_tests_properties(${target}.threads PROPERTIES LABELS threads)
endfunction()
