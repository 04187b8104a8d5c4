# kx_add_library(<target> SOURCES ... LINKS ...)
# One library per subsystem; the include root is src/ so that headers are
# named by their folder ("platform/rtl/Format.h", "core/uKxError.h").
function(kx_add_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_LINKS})
endfunction()

# The ThreadSanitizer build compiles only the test files that hold concurrency cases (a suite
# whose name ends in "Threads"), with the helper sources of their program, into programs that
# the target kx_threads_tests groups: it runs no other case, so it need not compile them.
if(KX_TSAN AND NOT TARGET kx_threads_tests)
  add_custom_target(kx_threads_tests)
endif()

# kx_add_test(<target> SOURCES ... LINKS ... [THREADS <gtest filter>])
# One test program per subsystem, registered as two CTest tests: <target> runs every case but
# the concurrency ones, <target>.threads runs the cases THREADS matches (by default every suite
# whose name ends in "Threads") and carries the label "threads", which is what the
# ThreadSanitizer build runs. A program runs its cases in one process: a process per case costs
# more in sanitizer start-up than most cases take, and CTest still runs the programs side by side.
function(kx_add_test target)
  # FULL_STACKS: the program's allocations are unwound in full, so that leak rules can name the
  # frames of libraries built without frame pointers (tests/lsan-full-stacks.supp).
  cmake_parse_arguments(ARG "FULL_STACKS" "THREADS" "SOURCES;LINKS" ${ARGN})
  if(NOT ARG_THREADS)
    set(ARG_THREADS "*Threads.*")
  endif()
  # No test shows a window on the developer's display: those that need an X server start their own.
  # Library leaks are suppressed also when a test program runs under ctest alone.
  set(environment "KX_SAMPLES_DIR=${PROJECT_SOURCE_DIR}/../shared/samples" "KESTREL_DISPLAY=offscreen")
  if(ARG_FULL_STACKS)
    list(APPEND environment "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:fast_unwind_on_malloc=0"
        "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan-full-stacks.supp:print_suppressions=0")
  else()
    list(APPEND environment
        "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")
  endif()
  if(KX_TSAN)
    # Test files (*_test.cpp) with a concurrency suite, and every helper source (any other name).
    set(sources "")
    set(threaded OFF)
    foreach(source IN LISTS ARG_SOURCES)
      get_filename_component(path "${source}" ABSOLUTE)
      if(NOT source MATCHES "_test\\.cpp$")
        list(APPEND sources "${source}")
      else()
        file(STRINGS "${path}" hits REGEX "TEST(_F|_P)?\\([A-Za-z0-9_]*Threads,")
        if(hits)
          list(APPEND sources "${source}")
          set(threaded ON)
        endif()
      endif()
    endforeach()
    if(NOT threaded)
      # Kept as a target for the lines that add to it, but never built here.
      add_executable(${target} EXCLUDE_FROM_ALL ${ARG_SOURCES})
      target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
      target_link_libraries(${target} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gtest_main)
      return()
    endif()
    add_executable(${target} EXCLUDE_FROM_ALL ${sources})
    add_dependencies(kx_threads_tests ${target})
  else()
    add_executable(${target} ${ARG_SOURCES})
    add_test(NAME ${target} COMMAND ${target} --gtest_brief=1 "--gtest_filter=-${ARG_THREADS}")
    set_tests_properties(${target} PROPERTIES ENVIRONMENT "${environment}")
  endif()
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gtest_main)
  add_test(NAME ${target}.threads COMMAND ${target} --gtest_brief=1 "--gtest_filter=${ARG_THREADS}")
  set_tests_properties(${target}.threads PROPERTIES ENVIRONMENT "${environment}" LABELS threads)
endfunction()
