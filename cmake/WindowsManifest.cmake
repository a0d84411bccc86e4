# vellmar_windows_manifest(<target>...)
# Embeds the application manifest (long paths, per-monitor DPI awareness, UTF-8 as the ANSI code page,
# Windows 10 and 11) into each Windows executable. No effect elsewhere.
set(VELLMAR_MANIFEST "${CMAKE_CURRENT_LIST_DIR}/windows/vellmar.manifest")

function(vellmar_windows_manifest)
  if(NOT WIN32)
    return()
  endif()
  if(MSVC)
    # The MSVC linker merges .manifest sources into the one it writes itself.
    foreach(target IN LISTS ARGN)
      target_sources(${target} PRIVATE "${VELLMAR_MANIFEST}")
    endforeach()
    return()
  endif()
  set(rc "${PROJECT_BINARY_DIR}/manifest.rc")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/windows/manifest.rc.in" "${rc}" @ONLY)
  foreach(target IN LISTS ARGN)
    target_sources(${target} PRIVATE "${rc}")
    set_property(SOURCE "${rc}" APPEND PROPERTY OBJECT_DEPENDS "${VELLMAR_MANIFEST}")
  endforeach()
endfunction()
