# The libraries the framework links, all from Debian packages (see
# scripts/setup.sh). Shared by the framework's own build and by projects
# that use the installed framework (find_package(ofx_effect_framework)).
#
# Libraries that ship a static archive (pugixml, zlib) are linked into the
# bundle statically so that the installed .ofx travels on its own; tinyexr
# has only a shared library and is copied into the bundle beside the .ofx.

find_package(Threads REQUIRED)
find_package(nlohmann_json 3 REQUIRED)

if(NOT TARGET dep_pugixml)
  find_path(PUGIXML_INCLUDE_DIR pugixml.hpp REQUIRED)
  find_library(PUGIXML_STATIC_LIBRARY NAMES libpugixml.a REQUIRED)
  add_library(dep_pugixml STATIC IMPORTED GLOBAL)
  set_target_properties(dep_pugixml PROPERTIES
    IMPORTED_LOCATION ${PUGIXML_STATIC_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${PUGIXML_INCLUDE_DIR})

  find_path(ZLIB_HEADER_DIR zlib.h REQUIRED)
  find_library(ZLIB_STATIC_LIBRARY NAMES libz.a REQUIRED)
  add_library(dep_zlib STATIC IMPORTED GLOBAL)
  set_target_properties(dep_zlib PROPERTIES
    IMPORTED_LOCATION ${ZLIB_STATIC_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${ZLIB_HEADER_DIR})

  find_path(TINYEXR_INCLUDE_DIR tinyexr.h REQUIRED)
  find_library(TINYEXR_SHARED_LIBRARY NAMES tinyexr REQUIRED)
  add_library(dep_tinyexr SHARED IMPORTED GLOBAL)
  set_target_properties(dep_tinyexr PROPERTIES
    IMPORTED_LOCATION ${TINYEXR_SHARED_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${TINYEXR_INCLUDE_DIR})
endif()
# The real file behind the libtinyexr.so link, copied into bundles.
get_filename_component(TINYEXR_SHARED_REALPATH ${TINYEXR_SHARED_LIBRARY} REALPATH)

# Shared libraries without a static archive travel inside every bundle under
# their SONAME. tinyexr needs zlib's shared library, which therefore travels
# too. Each entry: the real file, and the name it gets in the bundle.
set(OFXFW_BUNDLED_LIBRARIES "")
set(OFXFW_BUNDLED_LIBRARY_NAMES "")
function(ofxfw_bundle_shared_library path)
  get_filename_component(real ${path} REALPATH)
  execute_process(COMMAND objdump -p ${real} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  string(REGEX MATCH "SONAME +([^\n ]+)" _ "${dump}")
  set(soname ${CMAKE_MATCH_1})
  if(NOT soname)
    get_filename_component(soname ${real} NAME)
  endif()
  set(OFXFW_BUNDLED_LIBRARIES ${OFXFW_BUNDLED_LIBRARIES} ${real} PARENT_SCOPE)
  set(OFXFW_BUNDLED_LIBRARY_NAMES ${OFXFW_BUNDLED_LIBRARY_NAMES} ${soname} PARENT_SCOPE)
endfunction()
find_library(ZLIB_SHARED_LIBRARY NAMES libz.so.1 z REQUIRED)
ofxfw_bundle_shared_library(${TINYEXR_SHARED_LIBRARY})
ofxfw_bundle_shared_library(${ZLIB_SHARED_LIBRARY})
