# vellmar_collect_sources(<var> <dir>...)
# Collects the .cpp files of the given folders. Platform variants are suffixed files
# (name_posix.cpp, name_win.cpp); only the current platform's variant is kept.
function(vellmar_collect_sources out)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS "${dir}/*.cpp")
    foreach(file IN LISTS found)
      if(file MATCHES "_(posix|win)\\.cpp$" AND NOT file MATCHES "_${VELLMAR_PLATFORM_SUFFIX}\\.cpp$")
        continue()
      endif()
      list(APPEND result "${file}")
    endforeach()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# vellmar_unity_build(<target> <batch-size>)
# Compiles the target's sources in batches of <batch-size> files, each batch one translation unit, so
# the headers they share are parsed and their templates instantiated once per batch. Every source of
# the target joins, new ones included, in the order of the folders' file lists; a file that cannot be
# merged sets the source property SKIP_UNITY_BUILD_INCLUSION. Names in anonymous namespaces and
# file-level `static` names must therefore be unique across the target (see docs/architecture.md).
# -DVELLMAR_UNITY_BUILD=OFF compiles file by file, which also shows an #include a file forgot.
function(vellmar_unity_build target batch_size)
  if(NOT VELLMAR_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES
    UNITY_BUILD ON
    UNITY_BUILD_MODE BATCH
    UNITY_BUILD_BATCH_SIZE ${batch_size})
  # g++ takes every file after the first of a batch for a header, where a class that holds a type of
  # the file's anonymous namespace would be a mistake; in a source file it is what the namespace is for.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()
