# Helpers that keep each folder's build description to a line or two.

set_property(GLOBAL PROPERTY VX_COMPONENT_LIBS "")

# The sanitizer runtimes of GCC up to 13 (and clang up to 16) take a dynamic TLS block that
# lands 16 bytes into a page for one with the header of a glibc older than 2.25, and give
# LeakSanitizer a bogus range, which it dies scanning at exit ("Tracer caught signal 11",
# google/sanitizers#1322). The only dynamic TLS here is libjpeg-turbo's (two ints, loaded with
# the module), and the tests that import JPEG files meet that offset, so every test, and the
# programs it starts, leaves that interception off whatever else ASAN_OPTIONS says, as
# scripts/test does; no heap pointer lives in that block.
set(VX_ASAN_TLS_OPTION "ASAN_OPTIONS=string_append::intercept_tls_get_addr=0")
set(VX_EMPTY_SOURCE ${CMAKE_BINARY_DIR}/vx_empty.cpp)
file(WRITE ${VX_EMPTY_SOURCE} "// placeholder so that a folder without sources still builds\n")

# The include root of a top-level folder: a directory of the build tree that holds only a link
# named after the folder, so that "core/streams.h" is found by the targets given that root and
# by no other. A library is given its own folder's root and sees those of the layers beneath
# it through what it links, so an include that runs the wrong way does not compile.
function(vx_include_root folder out)
  set(root ${CMAKE_BINARY_DIR}/include_roots/${folder})
  if(NOT EXISTS ${root}/${folder})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# The top-level folder that the calling CMakeLists.txt belongs to.
function(vx_current_folder out)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" top "${rel}")
  set(${out} ${top} PARENT_SCOPE)
endfunction()

# Gives target the include root of the calling folder (INTERFACE for header-only targets).
function(vx_own_headers target scope)
  vx_current_folder(folder)
  vx_include_root(${folder} root)
  target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${root}>)
endfunction()

# Adds DIR and every folder beneath it that holds a CMakeLists.txt.
function(vx_add_tree dir)
  set(base ${PROJECT_SOURCE_DIR}/${dir})
  if(NOT IS_DIRECTORY ${base})
    return()
  endif()
  if(EXISTS ${base}/CMakeLists.txt)
    add_subdirectory(${base} ${CMAKE_BINARY_DIR}/${dir})
  endif()
  file(GLOB children LIST_DIRECTORIES true ${base}/*)
  foreach(child ${children})
    if(IS_DIRECTORY ${child})
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${child})
      vx_add_tree(${rel})
    endif()
  endforeach()
endfunction()

# vx_library(NAME name [SOURCES files...] [DEPS libs...]): a static library of the named files
# of the calling folder, or of all its .cpp and .c files.
function(vx_library)
  cmake_parse_arguments(A "" "NAME" "SOURCES;DEPS" ${ARGN})
  if(A_SOURCES)
    list(TRANSFORM A_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE sources)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  endif()
  add_library(${A_NAME} STATIC ${sources} ${VX_EMPTY_SOURCE})
  vx_own_headers(${A_NAME} PUBLIC)
  target_link_libraries(${A_NAME} PUBLIC ${A_DEPS})
  if(A_NAME MATCHES "^comrt_")
    target_compile_definitions(${A_NAME} PRIVATE COMRT_BUILDING=1)
  endif()
  set_property(GLOBAL APPEND PROPERTY VX_COMPONENT_LIBS ${A_NAME})
endfunction()

# vx_interface(NAME name DEPS libs...): classes in headers alone, standing on DEPS.
function(vx_interface)
  cmake_parse_arguments(A "" "NAME" "DEPS" ${ARGN})
  add_library(${A_NAME} INTERFACE)
  vx_own_headers(${A_NAME} INTERFACE)
  target_link_libraries(${A_NAME} INTERFACE ${A_DEPS})
endfunction()

# Links every component library whose name starts with PREFIX, but those in EXCLUDE, into one
# shared library; its users also get what INTERFACE names.
function(vx_assemble_shared target)
  cmake_parse_arguments(A "" "OUTPUT_NAME;PREFIX" "LIBS;EXCLUDE;INTERFACE" ${ARGN})
  get_property(all GLOBAL PROPERTY VX_COMPONENT_LIBS)
  set(parts "")
  foreach(lib ${all})
    if(lib MATCHES "^${A_PREFIX}" AND NOT lib IN_LIST A_EXCLUDE)
      list(APPEND parts ${lib})
    endif()
  endforeach()
  set(objects "")
  foreach(lib ${parts})
    list(APPEND objects $<TARGET_OBJECTS:${lib}>)
  endforeach()
  # Every object goes in; the archives are linked after them only to bring their own
  # dependencies (system libraries, the runtime), since nothing in them is still undefined.
  add_library(${target} SHARED ${VX_EMPTY_SOURCE} ${objects})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${A_OUTPUT_NAME})
  target_link_libraries(${target} PRIVATE ${parts} ${A_LIBS} INTERFACE ${A_INTERFACE})
  # clang links its sanitizer runtimes into executables only, so a sanitized shared library
  # leaves those symbols for the program to provide.
  if(NOT (CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (VX_FUZZ OR VX_SANITIZE)))
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# Limits what a shared library exports to what the version script MAP lets through.
function(vx_export_only target map)
  target_link_options(${target} PRIVATE "-Wl,--version-script=${map}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
endfunction()

# vx_test(NAME name [SOURCES files...] [LIBS libs...] [LABELS labels...]): a GoogleTest program
# of the named files of the calling folder, or of all its .cpp files.
function(vx_test)
  cmake_parse_arguments(A "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  if(A_SOURCES)
    list(TRANSFORM A_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE sources)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT sources)
    return()  # a folder whose tests are still being written
  endif()
  add_executable(${A_NAME} ${sources})
  vx_own_headers(${A_NAME} PRIVATE)
  # Tests reach the runtime's test hooks through the test copy of libcomrt.
  list(TRANSFORM A_LIBS REPLACE "^comrt$" comrt_for_tests)
  if("threads" IN_LIST A_LABELS)
    set_property(GLOBAL APPEND PROPERTY VX_THREAD_TESTS ${A_NAME})
  endif()
  target_link_libraries(${A_NAME} PRIVATE vx_test_support ${A_LIBS} GTest::gtest GTest::gtest_main)
  # An empty LABELS value would drop out of the list and shift ENVIRONMENT into its place.
  set(properties ENVIRONMENT "VX_CORPUS=${VX_CORPUS_DIR}")
  if(A_LABELS)
    list(APPEND properties LABELS "${A_LABELS}")
  endif()
  if(VX_SANITIZE)
    list(APPEND properties ENVIRONMENT_MODIFICATION "${VX_ASAN_TLS_OPTION}")
  endif()
  gtest_discover_tests(${A_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

# vx_fuzzer(NAME name SOURCE file LIBS libs... SEEDS dirs...): a libFuzzer target when VX_FUZZ is
# on; otherwise a test that replays the seeds and tests/crashers/NAME through the same entry.
function(vx_fuzzer)
  cmake_parse_arguments(A "" "NAME;SOURCE" "LIBS;SEEDS" ${ARGN})
  set(target fuzz_${A_NAME})
  if(VX_FUZZ)
    add_executable(${target} ${A_SOURCE})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${target} ${A_SOURCE} ${PROJECT_SOURCE_DIR}/fuzz/standalone_main.cpp)
    if(VX_TESTS)
      add_test(NAME fuzz_replay_${A_NAME}
        COMMAND ${target} ${A_SEEDS} ${PROJECT_SOURCE_DIR}/tests/crashers/${A_NAME})
      if(VX_SANITIZE)
        set_tests_properties(fuzz_replay_${A_NAME} PROPERTIES
          ENVIRONMENT_MODIFICATION "${VX_ASAN_TLS_OPTION}")
      endif()
    endif()
  endif()
  # The targets share the tests' stand-in host stream.
  vx_own_headers(${target} PRIVATE)
  vx_include_root(tests tests_root)
  target_include_directories(${target} PRIVATE ${tests_root})
  target_link_libraries(${target} PRIVATE ${A_LIBS})
  set_property(GLOBAL APPEND PROPERTY VX_FUZZERS ${A_NAME})
  set_property(GLOBAL PROPERTY VX_FUZZ_SEEDS_${A_NAME} "${A_SEEDS}")
endfunction()

# vx_bench(NAME name SOURCES files... LIBS libs... PEERS peers...): a Google Benchmark program.
# Each peer (stb, freeimage, opencv, turbojpeg, png) is built in when it is found, and then
# VX_HAVE_<PEER> is defined for the sources.
function(vx_bench)
  cmake_parse_arguments(A "" "NAME" "SOURCES;LIBS;PEERS" ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  vx_own_headers(${A_NAME} PRIVATE)
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} benchmark::benchmark)
  foreach(peer ${A_PEERS})
    vx_bench_peer(${A_NAME} ${peer})
  endforeach()
endfunction()

function(vx_bench_peer target peer)
  if(NOT VX_BENCH_PEERS AND NOT peer STREQUAL "png")
    return()
  endif()
  set(dirs "")
  set(libs "")
  set(system "")
  if(peer STREQUAL "stb")
    find_path(VX_STB_IMAGE_DIR stb_image.h PATH_SUFFIXES stb)
    find_path(VX_STB_WRITE_DIR stb_image_write.h PATH_SUFFIXES stb)
    find_library(VX_STB_LIBRARY stb)
    set(found VX_STB_IMAGE_DIR VX_STB_WRITE_DIR VX_STB_LIBRARY)
    set(dirs ${VX_STB_IMAGE_DIR} ${VX_STB_WRITE_DIR})
    set(libs ${VX_STB_LIBRARY})
  elseif(peer STREQUAL "freeimage")
    find_path(VX_FREEIMAGE_DIR FreeImage.h)
    find_library(VX_FREEIMAGE_LIBRARY freeimage)
    set(found VX_FREEIMAGE_DIR VX_FREEIMAGE_LIBRARY)
    set(dirs ${VX_FREEIMAGE_DIR})
    set(libs ${VX_FREEIMAGE_LIBRARY})
  elseif(peer STREQUAL "opencv")
    find_path(VX_OPENCV_DIR opencv2/imgcodecs.hpp PATH_SUFFIXES opencv4)
    find_library(VX_OPENCV_CORE opencv_core)
    find_library(VX_OPENCV_IMGCODECS opencv_imgcodecs)
    find_library(VX_OPENCV_IMGPROC opencv_imgproc)
    set(found VX_OPENCV_DIR VX_OPENCV_CORE VX_OPENCV_IMGCODECS VX_OPENCV_IMGPROC)
    set(system ${VX_OPENCV_DIR})
    set(libs ${VX_OPENCV_IMGCODECS} ${VX_OPENCV_IMGPROC} ${VX_OPENCV_CORE})
  elseif(peer STREQUAL "turbojpeg")
    find_path(VX_TURBOJPEG_DIR turbojpeg.h)
    find_library(VX_TURBOJPEG_LIBRARY turbojpeg)
    set(found VX_TURBOJPEG_DIR VX_TURBOJPEG_LIBRARY)
    set(dirs ${VX_TURBOJPEG_DIR})
    set(libs ${VX_TURBOJPEG_LIBRARY})
  elseif(peer STREQUAL "png")
    set(found PNG_FOUND)
    set(libs PNG::PNG)
  else()
    message(FATAL_ERROR "vx_bench: unknown peer ${peer}")
  endif()
  foreach(var ${found})
    if(NOT ${var})
      return()
    endif()
  endforeach()
  if(dirs)
    target_include_directories(${target} PRIVATE ${dirs})
  endif()
  if(system)
    target_include_directories(${target} SYSTEM PRIVATE ${system})
  endif()
  target_link_libraries(${target} PRIVATE ${libs})
  string(TOUPPER ${peer} upper)
  target_compile_definitions(${target} PRIVATE VX_HAVE_${upper}=1)
endfunction()

# vx_shipped_module(TARGET target PROBE clsid): a format module built in the tree that the vximgio
# command registers with the modules it ships with, known by its class PROBE (registry form, no
# braces), so that the command's own code names no format.
function(vx_shipped_module)
  cmake_parse_arguments(A "" "TARGET;PROBE" "" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY VX_SHIPPED_MODULES "${A_TARGET}=${A_PROBE}")
endfunction()

# Gives target (the command) the generated header built_modules.h: VX_BUILT_MODULES, the
# modules that vx_shipped_module named as {file name, probe} entries, each built before it.
function(vx_write_shipped_modules target)
  get_property(modules GLOBAL PROPERTY VX_SHIPPED_MODULES)
  set(probes "")
  set(entries "")
  set(index 0)
  foreach(module ${modules})
    string(REPLACE "=" ";" parts ${module})
    list(GET parts 0 module_target)
    list(GET parts 1 probe)
    string(APPEND probes "inline constexpr CLSID kBuiltModuleProbe${index} = comrt::MakeGuid(\"${probe}\");\n")
    string(APPEND entries " {\"$<TARGET_FILE_NAME:${module_target}>\", &kBuiltModuleProbe${index}},")
    add_dependencies(${target} ${module_target})
    math(EXPR index "${index} + 1")
  endforeach()
  set(dir ${CMAKE_BINARY_DIR}/generated/shipped_modules)
  file(GENERATE OUTPUT ${dir}/built_modules.h CONTENT "\
// Generated: the format modules built in the tree that the command ships with besides those it
// names itself, from the vx_shipped_module calls of their build descriptions.
#pragma once

#include \"comrt/base.h\"

${probes}
#define VX_BUILT_MODULES${entries}
")
  target_include_directories(${target} PRIVATE ${dir})
endfunction()
