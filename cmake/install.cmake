# Installs the libraries, the public headers, the command, the man page, a pkg-config file
# and a CMake package. Nothing is registered by installing; see README.
install(TARGETS comrt vximgio_module LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
# The further modules install themselves (vximgio_add_module), each as a component of its name.
if(TARGET vximgio_cli)
  install(TARGETS vximgio_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/runtime/include/comrt DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/vximgio DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/vximgio.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 OPTIONAL)

include(CMakePackageConfigHelpers)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/vximgioConfig.cmake.in
  ${CMAKE_BINARY_DIR}/vximgioConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/vximgio
  PATH_VARS CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/vximgioConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/vximgioConfig.cmake ${CMAKE_BINARY_DIR}/vximgioConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/vximgio)

# The pkg-config file names its prefix relative to itself, so that an installed tree may move.
file(RELATIVE_PATH VX_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" VX_PC_TO_PREFIX "${VX_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/vximgio.pc.in ${CMAKE_BINARY_DIR}/vximgio.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/vximgio.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The module kit: its archive, its headers in their folders under include/vximgio-kit, its
# build helpers beside the CMake package and a pkg-config file of its own.
install(TARGETS vximgio_kit_archive ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT kit)
foreach(header ${VX_KIT_HEADERS})
  get_filename_component(dir ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${header}
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vximgio-kit/${dir} COMPONENT kit)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/cmake/vximgioModuleKit.cmake
  ${PROJECT_SOURCE_DIR}/cmake/embed_resources.cmake ${PROJECT_SOURCE_DIR}/cmake/module_exports.map
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/vximgio COMPONENT kit)
configure_file(${PROJECT_SOURCE_DIR}/cmake/vximgio-kit.pc.in ${CMAKE_BINARY_DIR}/vximgio-kit.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/vximgio-kit.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT kit)

# A Debian package of the installed tree (scripts/package). Installing it registers nothing:
# the first vximgio command, or `vximgio register`, registers the module.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vximgio)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Image import and export components (Targa, BMP, PNG, JPEG, WebP, GIF, TIFF), their runtime and the vximgio command")
set(CPACK_PACKAGE_CONTACT "vximgio developers")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
