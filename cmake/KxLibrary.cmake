include(${CMAKE_CURRENT_LIST_DIR}/KxPrecompiled.cmake)

# kx_add_library(<target> SOURCES ... LINKS ...)
# One library per subsystem; the include root is src/ so that headers are
# named by their folder ("platform/rtl/Format.h", "core/uKxError.h").
function(kx_add_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_LINKS})
  kx_use_pch(${target} LIBRARY)
endfunction()

# The ThreadSanitizer build compiles only the test files that hold concurrency cases (a suite
# whose name ends in "Threads"), with the helper sources of their program, into programs that
# the target kx_threads_tests groups: it runs no other case, so it need not compile them.
if(KX_TSAN AND NOT TARGET kx_threads_tests)
  add_custom_target(kx_threads_tests)
endif()

# kx_add_own_test(<name> ENVIRONMENT <variables...> COMMAND <command...>)
# A CTest test whose files and settings (the registry store) are its own, and so is the folder it
# runs in: all in tmp/<name> under its build folder, made afresh as it starts. Nothing a run
# before left there passes on, and neither the tests of one build nor two builds running at once
# on one machine share a file (a picture written and read back by one run was another's
# half-written one), nor does a file system that a killed run left mounted in the folder
# (kx-own-folder.sh). GoogleTest's TempDir() reads TEST_TMPDIR before TMPDIR.
function(kx_add_own_test name)
  # PARSE_ARGV keeps an empty argument of the command (an option not set) in its place.
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "ENVIRONMENT;COMMAND")
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/tmp/${name})
  add_test(NAME ${name} COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/kx-own-folder.sh ${ARG_COMMAND})
  list(APPEND ARG_ENVIRONMENT TMPDIR=${folder} TEST_TMPDIR=${folder} XDG_CONFIG_HOME=${folder}/config
    KX_OWN_FOLDER=${folder})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
endfunction()

# kx_add_test(<target> SOURCES ... LINKS ... [THREADS <gtest filter>] [SHARDS <n> [WAITING]] [TIMEOUT <s>])
# One test program per subsystem, registered as two CTest tests: <target> runs every case but
# the concurrency ones, <target>.threads runs the cases THREADS matches (by default every suite
# whose name ends in "Threads") and carries the label "threads", which is what the
# ThreadSanitizer build runs. A program runs its cases in one process: a process per case costs
# more in sanitizer start-up than most cases take, and CTest still runs the programs side by side.
# The CTest names registered are left in <target>_TESTS for properties set afterwards.
#
# SHARDS <n>: a program whose cases take minutes runs them as n tests instead of <target>,
# <target>.shard1 to <target>.shard<n>, each a process running every n-th case (GoogleTest's own
# sharding, so that a case added later lands in a shard with no list to keep). Each has a
# temporary folder and settings of its own (TMPDIR, XDG_CONFIG_HOME); a suite's X server or
# fixture is started in every shard that runs one of its cases. CTest starts the shards first
# (COST), as the longest tests. Give a program so many shards that each takes a few minutes on
# two busy processors at half their speed, far within its time limit.
# TIMEOUT <s>: each test's time limit, by default 2400 s: a hang ends there rather than never,
# while a test that runs beside all the others on two busy processors at half speed (the whole
# sanitized test step took 1087 s there) has twice that step's time.
# WAITING: the cases mostly wait (for a server, a window manager, a timer), hardly computing:
# such a test takes one of CTest's job slots and carries the label "waiting", every other test
# takes two (PROCESSORS); scripts/test gives CTest two slots a processor and one more for each
# waiting test, so the waiting tests run beside as many computing ones as there are processors.
# HALF_WAITING: the cases wait about half their time (for the programs they start, a tracer's
# stop, a file) and compute the rest: such a test takes one slot, half a processor, and adds none,
# so that two of them share a processor instead of one holding it idle half the time.
function(kx_add_test target)
  # FULL_STACKS: the program's allocations are unwound in full, so that leak rules can name the
  # frames of libraries built without frame pointers (tests/lsan-full-stacks.supp).
  cmake_parse_arguments(ARG "FULL_STACKS;WAITING;HALF_WAITING" "THREADS;SHARDS;TIMEOUT" "SOURCES;LINKS" ${ARGN})
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 2400)
  endif()
  set(slots 2)
  if(ARG_WAITING OR ARG_HALF_WAITING)
    set(slots 1)
  endif()
  set(registered "")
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
    if(ARG_SHARDS EQUAL 1)
      kx_add_own_test(${target} ENVIRONMENT ${environment}
                      COMMAND $<TARGET_FILE:${target}> --gtest_brief=1 "--gtest_filter=-${ARG_THREADS}")
      set_tests_properties(${target} PROPERTIES PROCESSORS ${slots})
      if(ARG_WAITING)
        set_tests_properties(${target} PROPERTIES LABELS waiting)
      endif()
      list(APPEND registered ${target})
    else()
      math(EXPR last "${ARG_SHARDS} - 1")
      foreach(index RANGE ${last})
        math(EXPR number "${index} + 1")
        set(name ${target}.shard${number})
        kx_add_own_test(${name} ENVIRONMENT ${environment} GTEST_TOTAL_SHARDS=${ARG_SHARDS} GTEST_SHARD_INDEX=${index}
                        COMMAND $<TARGET_FILE:${target}> --gtest_brief=1 "--gtest_filter=-${ARG_THREADS}")
        set_tests_properties(${name} PROPERTIES PROCESSORS ${slots} COST 1000)
        if(ARG_WAITING)
          set_tests_properties(${name} PROPERTIES LABELS waiting)
        endif()
        list(APPEND registered ${name})
      endforeach()
    endif()
  endif()
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gtest_main)
  kx_use_pch(${target} TEST)
  kx_add_own_test(${target}.threads ENVIRONMENT ${environment}
                  COMMAND $<TARGET_FILE:${target}> --gtest_brief=1 "--gtest_filter=${ARG_THREADS}")
  set_tests_properties(${target}.threads PROPERTIES LABELS threads PROCESSORS ${slots})
  list(APPEND registered ${target}.threads)
  set_tests_properties(${registered} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  set(${target}_TESTS ${registered} PARENT_SCOPE)
endfunction()
