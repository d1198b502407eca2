# Third-party dependencies, all from Debian packages (see scripts/setup.sh):
# the libraries the framework links (LibraryDependencies.cmake, also used by
# the installed package), and what only the host and the tests need.

include(${CMAKE_CURRENT_LIST_DIR}/LibraryDependencies.cmake)

find_path(STB_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb REQUIRED)
add_library(dep_stb INTERFACE)
target_include_directories(dep_stb INTERFACE ${STB_INCLUDE_DIR})

if(OFXFW_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(OFXFW_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
