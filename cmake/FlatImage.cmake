# Flat binary images: real-mode code (GNU as, .code16) assembled and linked
# at a fixed origin with no headers, as the firmware, the host tests'
# snippets and the small assembly .COM programs need it.
#
#   add_flat_image(IMAGE SOURCE source ORIGIN address [INCLUDES dir...] [DEPENDS file...])
#       the custom command that makes IMAGE from SOURCE, preprocessed with
#       the source tree on the include path (and INCLUDES).
#   embed_flat_image(BLOB_VAR SYMBOL IMAGE)
#       writes an assembly file that embeds IMAGE read-only as
#       SYMBOL .. SYMBOL_end (both global) and sets BLOB_VAR to its path, to
#       be compiled into a host library.

function(add_flat_image image)
    cmake_parse_arguments(F "" "SOURCE;ORIGIN" "INCLUDES;DEPENDS" ${ARGN})
    get_filename_component(source ${F_SOURCE} ABSOLUTE)
    get_filename_component(dir ${image} DIRECTORY)
    get_filename_component(name ${image} NAME_WE)
    set(object ${dir}/${name}.o)
    set(includes -I${CMAKE_SOURCE_DIR})
    foreach(include ${F_INCLUDES})
        list(APPEND includes -I${include})
    endforeach()
    add_custom_command(
        OUTPUT ${image}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND ${CMAKE_CXX_COMPILER} -m32 -c -x assembler-with-cpp ${includes} -o ${object} ${source}
        COMMAND ld -m elf_i386 -e ${F_ORIGIN} -Ttext ${F_ORIGIN} --oformat binary -o ${image} ${object}
        DEPENDS ${source} ${F_DEPENDS}
        VERBATIM)
endfunction()

function(embed_flat_image blob_var symbol image)
    get_filename_component(dir ${image} DIRECTORY)
    set(blob ${dir}/${symbol}_blob.S)
    file(WRITE ${blob}.in
        "    .section .rodata\n    .globl ${symbol}\n    .globl ${symbol}_end\n"
        "${symbol}:\n    .incbin \"${image}\"\n${symbol}_end:\n"
        "    .section .note.GNU-stack,\"\",@progbits\n")
    configure_file(${blob}.in ${blob} COPYONLY)
    set_source_files_properties(${blob} PROPERTIES OBJECT_DEPENDS ${image})
    set(${blob_var} ${blob} PARENT_SCOPE)
endfunction()
