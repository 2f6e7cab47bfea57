# Helpers that keep each folder's build description to a line or two.

set_property(GLOBAL PROPERTY VX_COMPONENT_LIBS "")
set(VX_EMPTY_SOURCE ${CMAKE_BINARY_DIR}/vx_empty.cpp)
file(WRITE ${VX_EMPTY_SOURCE} "// placeholder so that a folder without sources still builds\n")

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

# vx_library(NAME name [DEPS libs...]): a static library of the .cpp files in the calling folder.
function(vx_library)
  cmake_parse_arguments(A "" "NAME" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_library(${A_NAME} STATIC ${sources} ${VX_EMPTY_SOURCE})
  target_link_libraries(${A_NAME} PUBLIC vx_headers ${A_DEPS})
  if(A_NAME MATCHES "^comrt_")
    target_compile_definitions(${A_NAME} PRIVATE COMRT_BUILDING=1)
  endif()
  set_property(GLOBAL APPEND PROPERTY VX_COMPONENT_LIBS ${A_NAME})
endfunction()

# Links every component library whose name starts with PREFIX into one shared library.
function(vx_assemble_shared target)
  cmake_parse_arguments(A "" "OUTPUT_NAME;PREFIX" "LIBS" ${ARGN})
  get_property(all GLOBAL PROPERTY VX_COMPONENT_LIBS)
  set(parts "")
  foreach(lib ${all})
    if(lib MATCHES "^${A_PREFIX}")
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
  target_link_libraries(${target} PRIVATE ${parts} ${A_LIBS})
  # clang links its sanitizer runtimes into executables only, so a sanitized shared library
  # leaves those symbols for the program to provide.
  if(NOT (CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (VX_FUZZ OR VX_SANITIZE)))
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# vx_test(NAME name [LIBS libs...] [LABELS labels...]): a GoogleTest program of the .cpp files
# in the calling folder.
function(vx_test)
  cmake_parse_arguments(A "" "NAME" "LIBS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()  # a folder whose tests are still being written
  endif()
  add_executable(${A_NAME} ${sources})
  if("threads" IN_LIST A_LABELS)
    set_property(GLOBAL APPEND PROPERTY VX_THREAD_TESTS ${A_NAME})
  endif()
  target_link_libraries(${A_NAME} PRIVATE vx_test_support ${A_LIBS} GTest::gtest GTest::gtest_main)
  # An empty LABELS value would drop out of the list and shift ENVIRONMENT into its place.
  set(properties ENVIRONMENT "VX_CORPUS=${VX_CORPUS_DIR}")
  if(A_LABELS)
    list(APPEND properties LABELS "${A_LABELS}")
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
    endif()
  endif()
  target_link_libraries(${target} PRIVATE ${A_LIBS})
  set_property(GLOBAL APPEND PROPERTY VX_FUZZERS ${A_NAME})
  set_property(GLOBAL PROPERTY VX_FUZZ_SEEDS_${A_NAME} "${A_SEEDS}")
endfunction()
