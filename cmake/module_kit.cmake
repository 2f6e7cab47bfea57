# The module kit: the part of object/, import/, export/, pages/ and server/ (with the core,
# metadata and platform pieces beneath them) that a format module stands on, and nothing of the
# four formats. In the tree, vximgio::module_kit gives a module these headers alone, from a
# folder that links only them, and the libraries that hold their code; installed, the same
# headers are under include/vximgio-kit and the same objects in libvximgio-kit.a.
set(VX_KIT_HEADERS
  core/byte_order.h core/checked.h core/decode_damage.h core/errors.h core/pixel.h
  core/streams.h
  core/metadata/color_transform.h core/metadata/exif_block.h core/metadata/icc_profile.h
  core/metadata/image_metadata.h core/metadata/iptc_block.h core/metadata/jpeg_app_markers.h
  core/metadata/orientation.h core/metadata/raw_profile.h core/metadata/text_entries.h
  platform/clock.h platform/file_access.h platform/wide_name.h platform/com/registry_api.h
  object/class_factory.h object/class_object_cache.h object/com_object.h
  object/module_identity.h object/module_lock.h object/module_resource_table.h
  object/module_server.h object/proxy_stub_table.h
  import/image_import.h import/image_import_damage.h import/image_import_frames.h
  import/image_import_metadata.h import/image_reader.h
  export/image_export.h export/image_export_limits.h export/image_export_metadata.h
  export/export_settings.h export/image_writer.h export/settings_record.h
  pages/percent_pair.h pages/settings_page.h
  server/format_module.h)
set(VX_KIT_LIBRARIES comrt_text vx_platform vx_platform_com vx_core vx_metadata vx_object
  vx_import_codec vx_import vx_export_codec vx_export vx_page_base vx_format_module)

set(vx_kit_include ${CMAKE_BINARY_DIR}/kit_include)
file(REMOVE_RECURSE ${vx_kit_include})
foreach(header ${VX_KIT_HEADERS})
  get_filename_component(dir ${vx_kit_include}/${header} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${header} ${vx_kit_include}/${header} SYMBOLIC)
endforeach()

add_library(vximgio_module_kit INTERFACE)
target_include_directories(vximgio_module_kit INTERFACE ${vx_kit_include})
target_link_libraries(vximgio_module_kit INTERFACE vx_headers comrt)
foreach(lib ${VX_KIT_LIBRARIES})
  # Their code without their folders' headers.
  target_link_libraries(vximgio_module_kit INTERFACE $<LINK_ONLY:${lib}>)
endforeach()
target_compile_features(vximgio_module_kit INTERFACE cxx_std_20)
add_library(vximgio::module_kit ALIAS vximgio_module_kit)

# The installed archive, of the same objects.
set(vx_kit_objects "")
foreach(lib ${VX_KIT_LIBRARIES})
  list(APPEND vx_kit_objects $<TARGET_OBJECTS:${lib}>)
endforeach()
add_library(vximgio_kit_archive STATIC ${vx_kit_objects})
set_target_properties(vximgio_kit_archive PROPERTIES OUTPUT_NAME vximgio-kit LINKER_LANGUAGE CXX
  ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
