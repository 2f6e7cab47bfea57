# The module kit's build helpers: what a format module's build description calls, in this tree
# and on its own against an installed kit (find_package(vximgio CONFIG COMPONENTS module_kit)
# brings them with the vximgio::module_kit target).
#
#   vximgio_format_module(NAME name [INCLUDE dir] [NO_INSTALL])  in the module's top folder: its
#       headers are included as "name/folder/file.h"; INCLUDE names its published headers'
#       folder, seen by its parts and by the target name_headers; the module and those headers
#       are installed (as the component NAME) unless NO_INSTALL
#   vximgio_module_library(NAME lib [SOURCES files...] [DEPS libs...])  a static part, of the
#       named files of the calling folder or of all its .cpp files
#   vximgio_module_interface(NAME lib [DEPS libs...])  a part in headers alone
#   vximgio_module_resources(TARGET lib HEADER name/folder/ids.h RESOURCES type id file ...)
#       the embedded resources (registrar scripts, type library) and their generated ids
#   vximgio_add_module(TARGET target OUTPUT_NAME name PARTS libs...)  the module itself, a
#       shared library that exports the entry points alone, installed into the library folder
include_guard(GLOBAL)
include(GNUInstallDirs)

set_property(GLOBAL PROPERTY VXIMGIO_KIT_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

function(vximgio_format_module)
  cmake_parse_arguments(A "NO_INSTALL" "NAME;INCLUDE" "" ${ARGN})
  # A folder of the build tree that holds only a link named after the module, so that the
  # module's headers are found by its name and a sibling's are not.
  set(root ${CMAKE_BINARY_DIR}/module_roots/${A_NAME})
  if(NOT EXISTS ${root}/${A_NAME})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${A_NAME} SYMBOLIC)
  endif()
  set(VXIMGIO_MODULE_NAME ${A_NAME} PARENT_SCOPE)
  set(VXIMGIO_MODULE_ROOT ${root} PARENT_SCOPE)
  set(VXIMGIO_MODULE_INCLUDE "" PARENT_SCOPE)
  set(VXIMGIO_MODULE_NO_INSTALL ${A_NO_INSTALL} PARENT_SCOPE)
  if(A_INCLUDE)
    set(VXIMGIO_MODULE_INCLUDE ${CMAKE_CURRENT_SOURCE_DIR}/${A_INCLUDE} PARENT_SCOPE)
    # The published headers alone, for hosts and tests of the module.
    add_library(${A_NAME}_headers INTERFACE)
    target_include_directories(${A_NAME}_headers INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/${A_INCLUDE})
    if(NOT A_NO_INSTALL)
      install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${A_INCLUDE}/
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT ${A_NAME})
    endif()
  endif()
endfunction()

function(_vximgio_module_part target scope)
  if(NOT VXIMGIO_MODULE_ROOT)
    message(FATAL_ERROR "${target}: call vximgio_format_module in the module's top folder first")
  endif()
  target_include_directories(${target} ${scope} ${VXIMGIO_MODULE_ROOT} ${VXIMGIO_MODULE_INCLUDE})
  target_link_libraries(${target} ${scope} vximgio::module_kit)
endfunction()

function(vximgio_module_library)
  cmake_parse_arguments(A "" "NAME" "SOURCES;DEPS" ${ARGN})
  if(A_SOURCES)
    list(TRANSFORM A_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE sources)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_library(${A_NAME} STATIC ${sources})
  _vximgio_module_part(${A_NAME} PUBLIC)
  target_link_libraries(${A_NAME} PUBLIC ${A_DEPS})
  # Only the entry points leave the module.
  set_target_properties(${A_NAME} PROPERTIES CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

function(vximgio_module_interface)
  cmake_parse_arguments(A "" "NAME" "DEPS" ${ARGN})
  add_library(${A_NAME} INTERFACE)
  _vximgio_module_part(${A_NAME} INTERFACE)
  target_link_libraries(${A_NAME} INTERFACE ${A_DEPS})
endfunction()

function(vximgio_module_resources)
  cmake_parse_arguments(A "" "TARGET;HEADER" "RESOURCES" ${ARGN})
  get_property(kit GLOBAL PROPERTY VXIMGIO_KIT_CMAKE_DIR)
  set(embedded "")
  set(files "")
  set(ids "")
  list(LENGTH A_RESOURCES count)
  math(EXPR last "${count} - 1")
  foreach(at RANGE 0 ${last} 3)
    math(EXPR id_at "${at} + 1")
    math(EXPR file_at "${at} + 2")
    list(GET A_RESOURCES ${at} type)
    list(GET A_RESOURCES ${id_at} id)
    list(GET A_RESOURCES ${file_at} file)
    list(APPEND embedded ${type} ${id} ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    list(APPEND files ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    get_filename_component(stem ${file} NAME_WE)
    string(TOUPPER ${stem} name)
    string(APPEND ids "  IDR_${name} = ${id},  // ${type} ${file}\n")
  endforeach()
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/generated)
  file(RELATIVE_PATH listed ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/CMakeLists.txt)
  file(CONFIGURE OUTPUT ${generated}/${A_HEADER} CONTENT "\
// Generated from the resource list in ${listed}.
#pragma once

#include <cstddef>

#include \"object/module_resource_table.h\"

namespace vx {

enum ModuleResourceId : unsigned {
${ids}};

// The files above, compiled into the module.
extern const ModuleResource kEmbeddedResources[];
extern const size_t kEmbeddedResourceCount;

}  // namespace vx
")
  target_include_directories(${A_TARGET} PRIVATE ${generated})
  set(source ${CMAKE_CURRENT_BINARY_DIR}/embedded_resources.cpp)
  add_custom_command(OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -DOUT=${source} -DHEADER=${A_HEADER} "-DRESOURCES=${embedded}"
      -P ${kit}/embed_resources.cmake
    DEPENDS ${files} ${kit}/embed_resources.cmake
    COMMENT "Embedding the resources of ${A_TARGET}" VERBATIM)
  target_sources(${A_TARGET} PRIVATE ${source})
endfunction()

function(vximgio_add_module)
  cmake_parse_arguments(A "" "TARGET;OUTPUT_NAME" "PARTS" ${ARGN})
  get_property(kit GLOBAL PROPERTY VXIMGIO_KIT_CMAKE_DIR)
  set(objects "")
  foreach(part ${A_PARTS})
    get_target_property(type ${part} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      list(APPEND objects $<TARGET_OBJECTS:${part}>)
    endif()
  endforeach()
  # Every object of the parts goes in; the archives follow only to bring their dependencies:
  # the kit, whose entry points the module's description draws in, and the libraries beneath.
  add_library(${A_TARGET} SHARED ${objects})
  target_link_libraries(${A_TARGET} PRIVATE ${A_PARTS} vximgio::module_kit)
  set_target_properties(${A_TARGET} PROPERTIES OUTPUT_NAME ${A_OUTPUT_NAME} LINKER_LANGUAGE CXX
    INSTALL_RPATH "$ORIGIN" LINK_DEPENDS ${kit}/module_exports.map)
  target_link_options(${A_TARGET} PRIVATE "LINKER:--version-script=${kit}/module_exports.map")
  # clang links its sanitizer runtimes into executables only, so a sanitized module leaves
  # those symbols for the program to provide.
  if(NOT (CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND VXIMGIO_SANITIZED))
    target_link_options(${A_TARGET} PRIVATE "LINKER:--no-undefined")
  endif()
  if(NOT VXIMGIO_MODULE_NO_INSTALL)
    install(TARGETS ${A_TARGET} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
      COMPONENT ${VXIMGIO_MODULE_NAME})
  endif()
endfunction()
