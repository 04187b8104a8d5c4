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
# One test program per subsystem; every GoogleTest case becomes a CTest test. The cases that
# THREADS matches (by default every suite whose name ends in "Threads") carry the CTest label
# "threads": they exercise concurrency and are what the ThreadSanitizer build runs.
function(kx_add_test target)
  cmake_parse_arguments(ARG "" "THREADS" "SOURCES;LINKS" ${ARGN})
  if(NOT ARG_THREADS)
    set(ARG_THREADS "*Threads.*")
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gtest_main)
  set(environment "KX_SAMPLES_DIR=${PROJECT_SOURCE_DIR}/../shared/samples")
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST TEST_FILTER "-${ARG_THREADS}"
    PROPERTIES ENVIRONMENT "${environment}")
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST TEST_FILTER "${ARG_THREADS}"
    PROPERTIES ENVIRONMENT "${environment}" LABELS threads)
endfunction()
