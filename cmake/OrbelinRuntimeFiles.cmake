# The program reads its language files and its manual from its own folder: copy them beside
# any executable that needs them (the program, and the tests that start the main window).
set(ORBELIN_RUNTIME_FILES
    ${PROJECT_SOURCE_DIR}/lang/slovene.jez
    ${PROJECT_SOURCE_DIR}/lang/english.jez
    ${PROJECT_SOURCE_DIR}/lang/deutsch.jez
    ${PROJECT_SOURCE_DIR}/lang/slovaski.jez
    ${PROJECT_SOURCE_DIR}/lang/slovak.jez
    ${PROJECT_SOURCE_DIR}/docs/manual.html
    CACHE INTERNAL "files read from the program's folder")
function(orbelin_copy_runtime_files target)
    # Copied at every build, not only when the target links, so an edited manual or language
    # file reaches the build tree too.
    add_custom_target(${target}_runtime_files
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ORBELIN_RUNTIME_FILES}
                $<TARGET_FILE_DIR:${target}>
        VERBATIM)
    add_dependencies(${target} ${target}_runtime_files)
endfunction()
