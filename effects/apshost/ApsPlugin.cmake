# apshost_plugin(NAME <name> SOURCES ... [DEFINES ...] [DEPS ...] [OUTPUT_DIR <dir>])
# A native photo-filter plug-in "<name>.8bf" with its resources: the
# sources are built once more as a small program (APS_RESOURCES_MAIN
# defined) whose main writes the ".rsrc" bytes (ApsResources.h) to the file
# it is given; the section is then added to the plug-in with objcopy.
include_guard(GLOBAL)
find_program(APSHOST_OBJCOPY objcopy REQUIRED)

function(apshost_plugin)
  cmake_parse_arguments(K "" "NAME;OUTPUT_DIR" "SOURCES;DEFINES;DEPS" ${ARGN})
  kinovia_plugin(NAME ${K_NAME} EXTENSION .8bf OUTPUT_DIR ${K_OUTPUT_DIR}
    SOURCES ${K_SOURCES} DEPS ${K_DEPS})
  target_compile_definitions(${K_NAME} PRIVATE ${K_DEFINES})
  add_executable(${K_NAME}_rsrc ${K_SOURCES})
  target_include_directories(${K_NAME}_rsrc PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${K_NAME}_rsrc PRIVATE ${K_DEFINES} APS_RESOURCES_MAIN=1)
  target_link_libraries(${K_NAME}_rsrc PRIVATE ${K_DEPS})
  set(blob ${CMAKE_CURRENT_BINARY_DIR}/${K_NAME}.rsrc)
  add_custom_command(TARGET ${K_NAME} POST_BUILD
    COMMAND $<TARGET_FILE:${K_NAME}_rsrc> ${blob}
    COMMAND ${APSHOST_OBJCOPY} --remove-section .rsrc --add-section .rsrc=${blob}
            --set-section-flags .rsrc=readonly,contents $<TARGET_FILE:${K_NAME}>
    VERBATIM)
  add_dependencies(${K_NAME} ${K_NAME}_rsrc)
endfunction()
