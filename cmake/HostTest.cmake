# Host-side tests and benchmarks.
#
#   add_pcsim_host_test(NAME SOURCES source... [LIBS library...] [DEPENDS target...]
#                       [TEST_PREFIX prefix] [TEST_FILTER pattern] [RESOURCE_LOCK name])
#       a GoogleTest program that runs pcsim machines of its own (DOS
#       programs through tests/support/host/host_test.h, or snippet images of
#       add_snippet_image, linked with LIBS); each of its tests becomes a
#       CTest test.  DEPENDS names the DOS programs it runs; TEST_FILTER
#       takes only the tests the GoogleTest filter names; RESOURCE_LOCK
#       keeps its tests from running at the same time as each other.
#   add_snippet_image(LIBRARY SYMBOL SOURCE)
#       small real-mode programs of a host test: SOURCE (which may include
#       tests/support/guest/snippet_macros.inc) as one flat image at origin 0,
#       embedded in the static LIBRARY as SYMBOL .. SYMBOL_end.
#   add_host_check(NAME SCRIPT [ARGS arg...] [TIMEOUT seconds] [DOSBOX])
#       a shell script run as one CTest test; DOSBOX when it runs DOSBox.
#   add_bench(NAME ARGS...)
#       the custom target NAME (add_custom_target(NAME ARGS...)), which the
#       target bench (`make bench`) runs together with the others.

include(${CMAKE_CURRENT_LIST_DIR}/FlatImage.cmake)

function(add_pcsim_host_test name)
    cmake_parse_arguments(T "" "TEST_PREFIX;TEST_FILTER;RESOURCE_LOCK" "SOURCES;LIBS;DEPENDS" ${ARGN})
    find_package(GTest REQUIRED)
    include(GoogleTest)
    add_executable(${name} ${T_SOURCES})
    target_compile_options(${name} PRIVATE ${HOST_CXX_OPTIONS})
    target_link_libraries(${name} PRIVATE ${T_LIBS} pcsim_host_test pcsim_machine GTest::gtest_main)
    if(T_DEPENDS)
        add_dependencies(${name} ${T_DEPENDS})
    endif()
    set(prefix)
    if(T_TEST_PREFIX)
        set(prefix TEST_PREFIX ${T_TEST_PREFIX})
    endif()
    if(T_TEST_FILTER)
        list(APPEND prefix TEST_FILTER ${T_TEST_FILTER})
    endif()
    set(lock)
    if(T_RESOURCE_LOCK)
        set(lock RESOURCE_LOCK ${T_RESOURCE_LOCK})
    endif()
    gtest_discover_tests(${name} ${prefix} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 ${lock})
endfunction()

function(add_snippet_image library symbol source)
    get_filename_component(name ${source} NAME_WE)
    set(image ${CMAKE_CURRENT_BINARY_DIR}/${name}.bin)
    add_flat_image(${image} SOURCE ${source} ORIGIN 0
                   DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/guest/snippet_macros.inc
                           ${CMAKE_SOURCE_DIR}/tests/support/guest/test_ports.h)
    embed_flat_image(blob ${symbol} ${image})
    add_library(${library} STATIC ${blob})
endfunction()

function(add_host_check name script)
    cmake_parse_arguments(T "DOSBOX" "TIMEOUT" "ARGS" ${ARGN})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    add_test(NAME ${name} COMMAND ${script} ${T_ARGS})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
    if(T_DOSBOX)
        set_tests_properties(${name} PROPERTIES RESOURCE_LOCK dosbox_display)
    endif()
endfunction()

function(add_bench name)
    add_custom_target(${name} ${ARGN})
    if(NOT TARGET bench)
        add_custom_target(bench)
    endif()
    add_dependencies(bench ${name})
endfunction()
