# vellmar_embed_resources(<output.cpp> NAMES <name>... FILES <file>...)
# Generates a source file that defines the table behind EmbeddedResource::Find, holding
# each file's bytes under the given resource name. Regenerated when a file changes.
function(vellmar_embed_resources output)
  cmake_parse_arguments(ARG "" "" "NAMES;FILES" ${ARGN})
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} "-DOUTPUT=${output}" "-DNAMES=${ARG_NAMES}" "-DFILES=${ARG_FILES}"
            -P "${PROJECT_SOURCE_DIR}/cmake/GenerateResources.cmake"
    DEPENDS ${ARG_FILES} "${PROJECT_SOURCE_DIR}/cmake/GenerateResources.cmake"
    COMMENT "Embedding resources"
    VERBATIM)
endfunction()
