# The framework's two static libraries, compiled once and linked into every
# effect bundle (and into the unit tests).
#
#   ofxfw_core  core/ (logger, ParameterValue) and definition/ (registry,
#               model, XML reader, page synthesis): no OpenFX, no CUDA; what
#               tools such as defcheck need.
#   ofxfw_audio all of audio/: the analysis reader and cache, the sidecar
#               container, paths, the analysis tool's interface and its
#               manager, the modulation engine, the monitor record and the
#               file dialog; no OpenFX, no CUDA; shared with the analysis tool.
#   ofxfw       everything else: factory, describe, instance, render path,
#               GPU execution, presets, audio, overlays.
#
# Sources are picked up by folder; includes are written from the source
# root ("definition/XMLEffectDefinition.h").

set(_src ${CMAKE_SOURCE_DIR})
file(GLOB _core_sources CONFIGURE_DEPENDS ${_src}/core/*.cpp ${_src}/definition/*.cpp)

# Everything in audio/ is free of OpenFX and CUDA: the effect reaches the
# host for it through the small interfaces of audio/AudioHostAccess.h.
file(GLOB OFXFW_AUDIO_DATA_FILES CONFIGURE_DEPENDS ${_src}/audio/*.cpp)

file(GLOB _framework_sources CONFIGURE_DEPENDS
  ${_src}/plugin/*.cpp
  ${_src}/effect/*.cpp
  ${_src}/gpu/*.cpp
  ${_src}/gpu/*.cu
  ${_src}/presets/*.cpp
  ${_src}/audio/*.cpp
  ${_src}/overlays/*.cpp)
list(REMOVE_ITEM _framework_sources ${OFXFW_AUDIO_DATA_FILES})
file(GLOB _framework_kernels CONFIGURE_DEPENDS ${_src}/gpu/*.cu)
ofxfw_kernel_sources(${_framework_kernels})

if(_core_sources)
  add_library(ofxfw_core STATIC ${_core_sources})
  target_include_directories(ofxfw_core PUBLIC $<BUILD_INTERFACE:${_src}> $<INSTALL_INTERFACE:${OFXFW_INSTALL_INCLUDEDIR}>)
  target_link_libraries(ofxfw_core PUBLIC dep_pugixml Threads::Threads ${CMAKE_DL_LIBS})
  set_target_properties(ofxfw_core PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endif()

if(TARGET ofxfw_core)
  add_library(ofxfw_audio STATIC ${OFXFW_AUDIO_DATA_FILES})
  target_include_directories(ofxfw_audio PUBLIC $<BUILD_INTERFACE:${_src}>)
  target_link_libraries(ofxfw_audio PUBLIC ofxfw_core dep_zlib nlohmann_json::nlohmann_json)
  set_target_properties(ofxfw_audio PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endif()

if(_framework_sources AND TARGET ofxfw_core AND TARGET ofx_support AND TARGET gpu_runtime)
  add_library(ofxfw STATIC ${_framework_sources})
  target_include_directories(ofxfw PUBLIC $<BUILD_INTERFACE:${_src}>)
  target_link_libraries(ofxfw PUBLIC ofxfw_core ofxfw_audio ofx_support gpu_runtime dep_tinyexr dep_zlib
    nlohmann_json::nlohmann_json Threads::Threads ${CMAKE_DL_LIBS})
  set_target_properties(ofxfw PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endif()
