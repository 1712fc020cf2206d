# add_dos_test(NAME PROGRAM.COM [DOSBOX] [PCSIM_OPTIONS opt...])
# Registers a DOS-side test program with CTest: always in pcsim, and in
# DOSBox too when DOSBOX is given.  PROGRAM.COM is the name add_dos_program
# gave it, found in build/dos/.
function(add_dos_test name program)
    cmake_parse_arguments(T "DOSBOX" "" "PCSIM_OPTIONS" ${ARGN})
    set(runner ${CMAKE_SOURCE_DIR}/tests/run_dos_test.sh)
    if(TARGET pcsim)
        add_test(NAME ${name}_pcsim
                 COMMAND ${runner} pcsim $<TARGET_FILE:pcsim> ${DOS_OUTPUT_DIR}/${program} ${T_PCSIM_OPTIONS})
        set_tests_properties(${name}_pcsim PROPERTIES TIMEOUT 300)
    endif()
    if(T_DOSBOX)
        add_test(NAME ${name}_dosbox COMMAND ${runner} dosbox ${DOS_OUTPUT_DIR}/${program})
        set_tests_properties(${name}_dosbox PROPERTIES TIMEOUT 300 RESOURCE_LOCK dosbox_display)
    endif()
endfunction()

# add_pcsim_host_test(NAME SOURCES source... [LIBS library...] [DEPENDS target...]
#                     [TEST_PREFIX prefix])
# A GoogleTest program that runs pcsim machines of its own (DOS programs
# through tests/host/host_test.h, or snippet images, add_snippet_image, linked
# with LIBS); each of its tests becomes a CTest test.  DEPENDS names the DOS
# programs it runs.  Nothing is added without pcsim's library.
function(add_pcsim_host_test name)
    cmake_parse_arguments(T "" "TEST_PREFIX" "SOURCES;LIBS;DEPENDS" ${ARGN})
    if(NOT TARGET pcsim_machine)
        return()
    endif()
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
    gtest_discover_tests(${name} ${prefix} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# add_snippet_image(LIBRARY SYMBOL SOURCE)
# Small real-mode programs of a host test: SOURCE (GNU as, .code16, which
# may include tests/host/snippet_macros.inc) assembled into one flat image
# at origin 0, embedded in the static LIBRARY as SYMBOL .. SYMBOL_end.
function(add_snippet_image library symbol source)
    get_filename_component(name ${source} NAME_WE)
    get_filename_component(source ${source} ABSOLUTE)
    set(object ${CMAKE_CURRENT_BINARY_DIR}/${name}.o)
    set(image ${CMAKE_CURRENT_BINARY_DIR}/${name}.bin)
    set(blob ${CMAKE_CURRENT_BINARY_DIR}/${name}_blob.S)
    set(macros ${CMAKE_SOURCE_DIR}/tests/host/snippet_macros.inc)
    add_custom_command(
        OUTPUT ${image}
        COMMAND ${CMAKE_CXX_COMPILER} -m32 -c -x assembler-with-cpp -I${CMAKE_SOURCE_DIR} -o ${object} ${source}
        COMMAND ld -m elf_i386 -e 0 -Ttext 0 --oformat binary -o ${image} ${object}
        DEPENDS ${source} ${macros}
        VERBATIM)
    file(WRITE ${blob}.in
        "    .section .rodata\n    .globl ${symbol}\n    .globl ${symbol}_end\n"
        "${symbol}:\n    .incbin \"${image}\"\n${symbol}_end:\n"
        "    .section .note.GNU-stack,\"\",@progbits\n")
    configure_file(${blob}.in ${blob} COPYONLY)
    set_source_files_properties(${blob} PROPERTIES OBJECT_DEPENDS ${image})
    add_library(${library} STATIC ${blob})
endfunction()

# add_bench(NAME ARGS...)
# A benchmark: the custom target NAME (add_custom_target(NAME ARGS...)),
# which the target bench (`make bench`) runs together with the others.
function(add_bench name)
    add_custom_target(${name} ${ARGN})
    if(NOT TARGET bench)
        add_custom_target(bench)
    endif()
    add_dependencies(bench ${name})
endfunction()
