# Unity builds of the libraries, one batch per folder: the JSON, std::function and fmt code a
# folder's files share is instantiated and optimised once per folder instead of once per file.
# Folders rather than fixed-size batches, so that a file added in one folder never moves
# another folder's files into a new batch. `depth` is how many levels of the path name the
# batch (1: services/ and its subfolders are one). Files whose file-local names clash with a
# neighbour's (PJ_UNITY_ALONE, paths from the source root) compile on their own.
option(PJ_UNITY_LIBS "Compile the engine and game libraries one batch per folder" ON)

function(pj_unity_by_folder target depth)
  if(NOT PJ_UNITY_LIBS)
    return()
  endif()
  get_target_property(srcs ${target} SOURCES)
  get_target_property(base ${target} SOURCE_DIR)
  foreach(src ${srcs})
    cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${base})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
    if(rel IN_LIST PJ_UNITY_ALONE)
      continue()
    endif()
    string(REPLACE "/" ";" segments ${rel})
    list(SUBLIST segments 0 ${depth} segments)
    list(JOIN segments "_" group)
    set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${group})
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # A batch's file-local types look to g++ as if they came from a header (as in the tests).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()
