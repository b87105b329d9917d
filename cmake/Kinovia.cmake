# Build helpers of the suite: every folder declares its one target with one of
# the functions below, and everything it builds lands in one installed tree,
# ${KINOVIA_TREE}: programs and libraries side by side, plug-ins in the
# folders the suite scans.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

find_program(KINOVIA_CCACHE ccache)
if(KINOVIA_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${KINOVIA_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${KINOVIA_CCACHE})
endif()

option(KINOVIA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(KINOVIA_FUZZ "Build the libFuzzer targets under fuzz/ (clang only)" OFF)

add_compile_options(-Wall -Wextra)
if(KINOVIA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(KINOVIA_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address)
endif()

set(KINOVIA_TREE ${CMAKE_BINARY_DIR}/kinovia)
set(KINOVIA_TEST_DIR ${CMAKE_BINARY_DIR}/tests)
file(MAKE_DIRECTORY ${KINOVIA_TREE} ${KINOVIA_TEST_DIR})

# Runs add_subdirectory for every listed folder that has a CMakeLists.txt.
function(kinovia_add_folders)
  foreach(folder IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/CMakeLists.txt)
      add_subdirectory(${folder})
    endif()
  endforeach()
endfunction()

# Common settings of every target: includes are written from the top of the
# repository ("platform/kernel/Files.h"), and the target finds its siblings
# in the installed tree at run time.
function(_kinovia_common target)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  set_target_properties(${target} PROPERTIES
    BUILD_RPATH "${KINOVIA_TREE}"
    INSTALL_RPATH "$ORIGIN")
endfunction()

# kinovia_library(NAME <name> [STATIC] SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# A shared library in the installed tree (or a static one, for code linked
# into one program only). DEPS are linked publicly.
function(kinovia_library)
  cmake_parse_arguments(K "STATIC" "NAME" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(K_STATIC)
    add_library(${K_NAME} STATIC ${K_SOURCES})
  else()
    add_library(${K_NAME} SHARED ${K_SOURCES})
    set_target_properties(${K_NAME} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${KINOVIA_TREE})
  endif()
  _kinovia_common(${K_NAME})
  string(TOUPPER "${K_NAME}" upper)
  string(MAKE_C_IDENTIFIER "${upper}" upper)
  target_compile_definitions(${K_NAME} PRIVATE ${upper}_BUILDING=1)
  target_link_libraries(${K_NAME} PUBLIC ${K_DEPS} PRIVATE ${K_PRIVATE_DEPS})
endfunction()

# kinovia_program(NAME <name> SOURCES ... [DEPS ...])
function(kinovia_program)
  cmake_parse_arguments(K "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(${K_NAME} ${K_SOURCES})
  _kinovia_common(${K_NAME})
  set_target_properties(${K_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KINOVIA_TREE})
  target_link_libraries(${K_NAME} PRIVATE ${K_DEPS})
endfunction()

# kinovia_plugin(NAME <name> EXTENSION <.ext> [FOLDER <folder>] SOURCES ... [DEPS ...])
# A module loaded by absolute path: <name><ext> in <folder> of the installed
# tree, its entry points exported extern "C".
function(kinovia_plugin)
  cmake_parse_arguments(K "" "NAME;EXTENSION;FOLDER;OUTPUT_DIR" "SOURCES;DEPS" ${ARGN})
  add_library(${K_NAME} MODULE ${K_SOURCES})
  _kinovia_common(${K_NAME})
  if(NOT K_EXTENSION)
    set(K_EXTENSION ".so")
  endif()
  if(K_OUTPUT_DIR)
    set(dir ${K_OUTPUT_DIR})
  elseif(K_FOLDER)
    set(dir ${KINOVIA_TREE}/${K_FOLDER})
  else()
    set(dir ${KINOVIA_TREE})
  endif()
  set_target_properties(${K_NAME} PROPERTIES
    PREFIX "" SUFFIX "${K_EXTENSION}"
    LIBRARY_OUTPUT_DIRECTORY ${dir}
    BUILD_RPATH "${KINOVIA_TREE}"
    INSTALL_RPATH "$ORIGIN;$ORIGIN/..")
  target_link_libraries(${K_NAME} PRIVATE ${K_DEPS})
endfunction()

# kinovia_resources(TARGET <t> SCRIPT <file.rc>): a module's resource script,
# compiled by tools/rc into a table linked into the module.
include(${PROJECT_SOURCE_DIR}/tools/rc/KinoviaRc.cmake)

find_package(GTest REQUIRED)

# kinovia_test(NAME <name> SOURCES ... [DEPS ...] [LABEL <label>])
# One GoogleTest executable per library, registered with CTest under the
# library's label. Its main (kinovia_testmain) gives every test a fresh
# KINOVIA_ROOT.
#
# SHARDS <n> splits a long test program into n CTest tests that run side by
# side, each a slice of its cases (GoogleTest's own sharding).
function(kinovia_test)
  cmake_parse_arguments(K "" "NAME;LABEL;SHARDS" "SOURCES;DEPS" ${ARGN})
  add_executable(${K_NAME} ${K_SOURCES})
  _kinovia_common(${K_NAME})
  set_target_properties(${K_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KINOVIA_TEST_DIR})
  target_link_libraries(${K_NAME} PRIVATE ${K_DEPS} kinovia_testmain GTest::gtest GTest::gmock)
  if(NOT K_LABEL)
    set(K_LABEL ${K_NAME})
  endif()
  set(env "KINOVIA_DISPLAY=headless;KINOVIA_AUDIO=null;KINOVIA_TEST_DATA=${PROJECT_SOURCE_DIR}/testdata")
  if(NOT K_SHARDS OR K_SHARDS LESS 2)
    add_test(NAME ${K_NAME} COMMAND ${K_NAME} --gtest_brief=1)
    set_tests_properties(${K_NAME} PROPERTIES LABELS "${K_LABEL}" TIMEOUT 600 ENVIRONMENT "${env}")
    return()
  endif()
  math(EXPR last "${K_SHARDS} - 1")
  foreach(i RANGE ${last})
    add_test(NAME ${K_NAME}.${i} COMMAND ${K_NAME} --gtest_brief=1)
    set_tests_properties(${K_NAME}.${i} PROPERTIES LABELS "${K_LABEL}" TIMEOUT 600
      ENVIRONMENT "${env};GTEST_TOTAL_SHARDS=${K_SHARDS};GTEST_SHARD_INDEX=${i}")
  endforeach()
endfunction()

# kinovia_bench(NAME <name> SOURCES ... [DEPS ...])
# A benchmark program build/bench/bench_<name>, run by scripts/run-bench <name>.
function(kinovia_bench)
  cmake_parse_arguments(K "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(bench_${K_NAME} ${K_SOURCES})
  _kinovia_common(bench_${K_NAME})
  set_target_properties(bench_${K_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_libraries(bench_${K_NAME} PRIVATE ${K_DEPS})
endfunction()

# kinovia_com_classes(TARGET <t> CLASSES {CLSID} ...): the classes that an
# in-process COM server serves. They are listed in ${KINOVIA_TREE}/com-classes.txt
# ("{CLSID} file", the file relative to the tree), where CoCreateInstance
# finds them in a fresh root folder without a registration step.
function(kinovia_com_classes)
  cmake_parse_arguments(K "" "TARGET" "CLASSES" ${ARGN})
  foreach(c IN LISTS K_CLASSES)
    set_property(GLOBAL APPEND PROPERTY KINOVIA_COM_CLASSES
      "${c} $<PATH:RELATIVE_PATH,$<TARGET_FILE:${K_TARGET}>,${KINOVIA_TREE}>")
  endforeach()
endfunction()

function(_kinovia_write_com_classes)
  get_property(lines GLOBAL PROPERTY KINOVIA_COM_CLASSES)
  list(JOIN lines "\n" body)
  file(GENERATE OUTPUT ${KINOVIA_TREE}/com-classes.txt
    CONTENT "# In-process COM servers of the suite: {CLSID} file (relative to this folder).\n${body}\n")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _kinovia_write_com_classes)
