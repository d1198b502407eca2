# The framework as an installed CMake package, so that an effect can live in
# its author's own repository:
#
#   cmake --install build --component framework --prefix PREFIX
#
#   find_package(ofx_effect_framework REQUIRED)   # CMAKE_PREFIX_PATH=PREFIX
#   add_ofx_effect(NAME DIR ...)
#   add_ofx_effect_test(NAME BUNDLE NAME ARGS ... EXPECT image.exr)
#
# PREFIX/
#   bin/        bundlegen, defcheck, ofxhost, ofxhost-watch, audio_analyzer
#   lib/        the framework's static libraries and the CPU runtime
#               libcudart_cpu.so (ofxhost finds it through $ORIGIN/../lib,
#               so the tree works under any prefix and when moved)
#   include/ofx_effect_framework/   the framework's headers by folder, the
#               OpenFX headers (openfx/), the support layer (ofx_support/)
#               and the CUDA runtime headers of the CPU runtime (cuda/)
#   lib/cmake/ofx_effect_framework/ the package: imported targets under
#               ofxfw:: (ofxfw::ofxfw, ofxfw::ofxhost, ...), add_ofx_effect,
#               add_ofx_effect_test
#
# Plain `cmake --install build` installs the framework and every effect
# bundle (component bundle, to OFXFW_PLUGIN_INSTALL_DIR).

include(CMakePackageConfigHelpers)

set(_pkg ofx_effect_framework)
set(_pkg_dir ${CMAKE_INSTALL_LIBDIR}/cmake/${_pkg})

set(_installed_libraries ofxfw ofxfw_core ofxfw_audio ofx_support ofx_api gpu_runtime)
if(NOT OFXFW_REAL_CUDA)
  list(APPEND _installed_libraries cudart_cpu)
endif()
set(_installed_tools bundlegen defcheck ofxhost)
if(TARGET audio_analyzer)
  list(APPEND _installed_tools audio_analyzer)
endif()

# ofxhost loads the CPU runtime from the lib folder beside its own.
file(RELATIVE_PATH _bin_to_lib ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})
set_target_properties(ofxhost PROPERTIES INSTALL_RPATH "\$ORIGIN/${_bin_to_lib}")

install(TARGETS ${_installed_libraries} ${_installed_tools} EXPORT ofxfwTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT framework
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT framework
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT framework)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/tools/watch/ofxhost-watch DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT framework)

# Headers keep the folders they are included by ("gpu/KernelPass.h").
foreach(dir core definition plugin effect gpu presets audio overlays)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/${dir} DESTINATION ${OFXFW_INSTALL_INCLUDEDIR} COMPONENT framework
    FILES_MATCHING PATTERN "*.h")
endforeach()
install(DIRECTORY ${CMAKE_SOURCE_DIR}/platform/ofx/include/ DESTINATION ${OFXFW_INSTALL_INCLUDEDIR}/openfx
  COMPONENT framework FILES_MATCHING PATTERN "*.h")
install(DIRECTORY ${CMAKE_SOURCE_DIR}/platform/ofx/support/include/ DESTINATION ${OFXFW_INSTALL_INCLUDEDIR}/ofx_support
  COMPONENT framework FILES_MATCHING PATTERN "*.h" PATTERN "*.H")
install(DIRECTORY ${CMAKE_SOURCE_DIR}/platform/cuda/include/ ${CMAKE_SOURCE_DIR}/platform/cuda/common/
  DESTINATION ${OFXFW_INSTALL_INCLUDEDIR}/cuda COMPONENT framework FILES_MATCHING PATTERN "*.h")

install(EXPORT ofxfwTargets NAMESPACE ofxfw:: FILE ${_pkg}Targets.cmake DESTINATION ${_pkg_dir} COMPONENT framework)
configure_file(${CMAKE_CURRENT_LIST_DIR}/${_pkg}Config.cmake.in ${CMAKE_BINARY_DIR}/package/${_pkg}Config.cmake @ONLY)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/${_pkg}ConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES
    ${CMAKE_BINARY_DIR}/package/${_pkg}Config.cmake
    ${CMAKE_BINARY_DIR}/package/${_pkg}ConfigVersion.cmake
    ${CMAKE_CURRENT_LIST_DIR}/LibraryDependencies.cmake
    ${CMAKE_CURRENT_LIST_DIR}/AddOfxEffect.cmake
    ${CMAKE_CURRENT_LIST_DIR}/AddOfxEffectTest.cmake
    ${CMAKE_CURRENT_LIST_DIR}/RunEffectTest.cmake
    ${CMAKE_CURRENT_LIST_DIR}/ofx_exports.map
    ${CMAKE_SOURCE_DIR}/platform/cuda/RealCuda.cmake
  DESTINATION ${_pkg_dir} COMPONENT framework)
