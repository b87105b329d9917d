# kinovia_resources(TARGET <target> SCRIPT <file.rc> [INCLUDES <dir>...])
# Compiles a resource script with kinovia_rc into a C++ source that is built
# into <target>; the module's resources are then found by its instance
# handle. Files the script names (headers, bitmaps, icons, cursors) are
# found beside the script, then in the INCLUDES folders.
include_guard(GLOBAL)

function(kinovia_resources)
  cmake_parse_arguments(K "" "TARGET;SCRIPT" "INCLUDES" ${ARGN})
  if(NOT K_TARGET OR NOT K_SCRIPT)
    message(FATAL_ERROR "kinovia_resources needs TARGET and SCRIPT")
  endif()
  get_filename_component(script ${K_SCRIPT} ABSOLUTE)
  get_filename_component(name ${script} NAME_WE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${K_TARGET}_${name}_rc.cpp)
  set(includes)
  foreach(dir IN LISTS K_INCLUDES)
    get_filename_component(dir ${dir} ABSOLUTE)
    list(APPEND includes -I ${dir})
  endforeach()
  add_custom_command(
    OUTPUT ${out}
    COMMAND kinovia_rc -o ${out} -d ${out}.d ${includes} ${script}
    DEPENDS kinovia_rc ${script}
    DEPFILE ${out}.d
    COMMENT "Compiling resources ${name}.rc"
    VERBATIM)
  target_sources(${K_TARGET} PRIVATE ${out})
endfunction()
