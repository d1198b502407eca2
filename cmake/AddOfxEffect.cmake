# add_ofx_effect(NAME DIR
#                [XML file]            definition (default: DIR/NAME.xml)
#                [KERNELS file...]     kernel sources (default: every DIR/*.cu)
#                [RESOURCES file...]   EXR textures embedded in the plug-in
#                [PRESETS dir]         factory presets (default: DIR/presets if present)
#                [ID_PREFIX prefix]    start of the plug-in identifier (default: com.velkora.)
#                [VENDOR text]         who makes the effect, when the definition does not say
#                                      (its vendor attribute): the host's menu grouping
#                                      becomes "VENDOR/category" (default: none, the
#                                      grouping is the category)
#                [NO_INSTALL]
#                [NO_CHECK])           skip the definition check (for test effects
#                                      whose definition is wrong on purpose)
#
# Before anything is compiled, defcheck --strict checks the definition with
# the kernel files the bundle is built from: any error or warning fails the
# build with defcheck's FILE:LINE:COL messages.
#
# Builds NAME.ofx.bundle under ${CMAKE_BINARY_DIR}/bundles: the definition is
# embedded as EMBEDDED_XML, resources are embedded in the resource table, and
# the shared libraries the .ofx needs beyond the C and C++ runtimes are copied
# beside it (found through an $ORIGIN run path). The target's BUNDLE_DIR
# property holds the bundle folder.
#
# Kernel files include the generated effect_kernel.h: the effect's inputs,
# parameters and device buffers by name, and REGISTER_KERNEL(kernel), which
# writes the file's launcher call_X_kernel_Pass (X the file's base name,
# given to it as KERNEL_FILE_BASE), registered in the kernel table under X.
#
# With OFXFW_KERNELS_ONLY set (the real-CUDA build does so for the test
# effects) only the kernels are compiled, as the object library NAME_kernels:
# nvcc then checks every effect's kernels without building their bundles.

set(OFXFW_VERSION_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ofx_exports.map)
set(OFXFW_PLUGIN_INSTALL_DIR "/usr/OFX/Plugins" CACHE PATH "Where cmake --install puts effect bundles")

function(add_ofx_effect NAME DIR)
  cmake_parse_arguments(ARG "NO_INSTALL;NO_CHECK" "XML;PRESETS;ID_PREFIX;VENDOR" "KERNELS;RESOURCES" ${ARGN})
  if(NOT ARG_ID_PREFIX)
    set(ARG_ID_PREFIX "com.velkora.")
  endif()
  get_filename_component(dir "${DIR}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT ARG_XML)
    set(ARG_XML ${dir}/${NAME}.xml)
  endif()
  get_filename_component(ARG_XML "${ARG_XML}" ABSOLUTE BASE_DIR ${dir})
  if(NOT ARG_KERNELS)
    file(GLOB ARG_KERNELS CONFIGURE_DEPENDS ${dir}/*.cu)
  endif()
  if(NOT DEFINED ARG_PRESETS AND IS_DIRECTORY ${dir}/presets)
    set(ARG_PRESETS ${dir}/presets)
  endif()

  set(kernel_paths "")
  set(kernel_bases "")
  foreach(k IN LISTS ARG_KERNELS)
    get_filename_component(k "${k}" ABSOLUTE BASE_DIR ${dir})
    get_filename_component(base "${k}" NAME_WE)
    list(APPEND kernel_paths ${k})
    list(APPEND kernel_bases ${base})
  endforeach()
  set(resource_paths "")
  foreach(r IN LISTS ARG_RESOURCES)
    get_filename_component(r "${r}" ABSOLUTE BASE_DIR ${dir})
    list(APPEND resource_paths ${r})
  endforeach()

  set(gen_dir ${CMAKE_CURRENT_BINARY_DIR}/${NAME}_generated)
  set(gen_sources
    ${gen_dir}/embedded_definition.cpp
    ${gen_dir}/kernel_table.cpp
    ${gen_dir}/resource_table.cpp)
  set(gen_header ${gen_dir}/effect_kernel.h)
  set(kernel_args "")
  foreach(b IN LISTS kernel_bases)
    list(APPEND kernel_args --kernel ${b})
  endforeach()
  set(vendor_args "")
  if(ARG_VENDOR)
    set(vendor_args --vendor ${ARG_VENDOR})
  endif()
  set(resource_args "")
  foreach(r IN LISTS resource_paths)
    list(APPEND resource_args --resource ${r})
  endforeach()
  # The check's stamp is a dependency of the generated sources, so nothing
  # of the effect builds from a definition with errors.
  set(check_stamp "")
  if(NOT ARG_NO_CHECK AND TARGET defcheck)
    set(check_stamp ${gen_dir}/definition_checked.stamp)
    set(check_kernels "")
    foreach(k IN LISTS kernel_paths)
      list(APPEND check_kernels --kernel ${k})
    endforeach()
    add_custom_command(
      OUTPUT ${check_stamp}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${gen_dir}
      COMMAND defcheck --strict --embedded --quiet ${check_kernels} ${ARG_XML}
      COMMAND ${CMAKE_COMMAND} -E touch ${check_stamp}
      DEPENDS defcheck ${ARG_XML}
      COMMENT "Checking the definition of ${NAME}"
      VERBATIM)
  endif()

  add_custom_command(
    OUTPUT ${gen_sources} ${gen_header}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${gen_dir}
    COMMAND bundlegen --name ${NAME} --xml ${ARG_XML} --out-dir ${gen_dir} --id-prefix ${ARG_ID_PREFIX}
            ${vendor_args} ${kernel_args} ${resource_args}
    DEPENDS bundlegen ${ARG_XML} ${resource_paths} ${check_stamp}
    COMMENT "Embedding definition, kernel table and resources of ${NAME}"
    VERBATIM)

  ofxfw_kernel_sources(${kernel_paths})
  ofxfw_name_kernel_files(${kernel_paths})
  # Other targets that compile this effect's kernels (tests, benchmarks) wait
  # for its header through this target: see ofxfw_add_effect_kernels.
  add_custom_target(${NAME}_names DEPENDS ${gen_header})
  set_target_properties(${NAME}_names PROPERTIES KERNEL_HEADER_DIR ${gen_dir})

  if(OFXFW_KERNELS_ONLY)
    if(NOT kernel_paths)
      return()
    endif()
    add_library(${NAME}_kernels OBJECT ${gen_header} ${kernel_paths})
    target_link_libraries(${NAME}_kernels PRIVATE gpu_runtime)
    target_include_directories(${NAME}_kernels PRIVATE ${CMAKE_SOURCE_DIR} ${dir} ${gen_dir})
    return()
  endif()

  add_library(${NAME} MODULE ${gen_sources} ${gen_header} ${kernel_paths})
  # ofx_support (linked whole, see below) holds the entry points, which
  # call the framework's hook: one group, so the order does not matter.
  target_link_libraries(${NAME} PRIVATE "$<LINK_GROUP:RESCAN,ofxfw,ofx_support>")
  target_include_directories(${NAME} PRIVATE ${CMAKE_SOURCE_DIR} ${dir} ${gen_dir})

  set(bundle_dir ${CMAKE_BINARY_DIR}/bundles/${NAME}.ofx.bundle)
  set(binary_dir ${bundle_dir}/Contents/Linux-x86-64)
  set_target_properties(${NAME} PROPERTIES
    PREFIX ""
    SUFFIX ".ofx"
    OUTPUT_NAME ${NAME}
    LIBRARY_OUTPUT_DIRECTORY ${binary_dir}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "\$ORIGIN"
    BUNDLE_DIR ${bundle_dir}
    LINK_DEPENDS ${OFXFW_VERSION_SCRIPT}
    # ofxfw also links ofx_support (plainly); the module wants it whole.
    # The installed framework's ofxfw names it ofxfw::ofx_support.
    LINK_LIBRARY_OVERRIDE_ofx_support WHOLE_ARCHIVE
    LINK_LIBRARY_OVERRIDE_ofxfw::ofx_support WHOLE_ARCHIVE)
  # DT_RPATH (not RUNPATH) so that libraries the bundled ones need are also
  # found beside the .ofx.
  target_link_options(${NAME} PRIVATE
    -Wl,--version-script=${OFXFW_VERSION_SCRIPT}
    -Wl,--disable-new-dtags
    -Wl,-z,defs)

  # The libraries that travel inside the bundle.
  set(copy_cmds "")
  foreach(lib soname IN ZIP_LISTS OFXFW_BUNDLED_LIBRARIES OFXFW_BUNDLED_LIBRARY_NAMES)
    list(APPEND copy_cmds COMMAND ${CMAKE_COMMAND} -E copy_if_different ${lib} ${binary_dir}/${soname})
  endforeach()
  if(NOT OFXFW_REAL_CUDA)
    list(APPEND copy_cmds COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:cudart_cpu> ${binary_dir}/)
  endif()
  add_custom_command(TARGET ${NAME} POST_BUILD ${copy_cmds}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${bundle_dir}/Contents/Resources/presets
    VERBATIM)
  if(ARG_PRESETS)
    add_custom_command(TARGET ${NAME} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_directory ${ARG_PRESETS} ${bundle_dir}/Contents/Resources/presets
      VERBATIM)
  endif()

  if(NOT ARG_NO_INSTALL)
    set(dest ${OFXFW_PLUGIN_INSTALL_DIR}/${NAME}.ofx.bundle/Contents)
    install(TARGETS ${NAME} LIBRARY DESTINATION ${dest}/Linux-x86-64 COMPONENT bundle)
    foreach(lib soname IN ZIP_LISTS OFXFW_BUNDLED_LIBRARIES OFXFW_BUNDLED_LIBRARY_NAMES)
      install(FILES ${lib} DESTINATION ${dest}/Linux-x86-64 RENAME ${soname} COMPONENT bundle)
    endforeach()
    if(NOT OFXFW_REAL_CUDA)
      install(FILES $<TARGET_FILE:cudart_cpu> DESTINATION ${dest}/Linux-x86-64 COMPONENT bundle)
    endif()
    install(DIRECTORY DESTINATION ${dest}/Resources/presets COMPONENT bundle)
    if(ARG_PRESETS)
      install(DIRECTORY ${ARG_PRESETS}/ DESTINATION ${dest}/Resources/presets COMPONENT bundle)
    endif()
  endif()
endfunction()

# Each kernel file X.cu is told its base name X (KERNEL_FILE_BASE), which
# names the launcher REGISTER_KERNEL writes.
function(ofxfw_name_kernel_files)
  foreach(k IN LISTS ARGN)
    get_filename_component(base "${k}" NAME_WE)
    set_property(SOURCE ${k} APPEND PROPERTY COMPILE_DEFINITIONS KERNEL_FILE_BASE=${base})
  endforeach()
endfunction()

# Compiles kernel files of an effect built by add_ofx_effect into another
# target (a test or a benchmark), as the effect's bundle compiles them: with
# the effect's effect_kernel.h.
function(ofxfw_add_effect_kernels TARGET EFFECT)
  get_target_property(gen_dir ${EFFECT}_names KERNEL_HEADER_DIR)
  ofxfw_kernel_sources(${ARGN})
  ofxfw_name_kernel_files(${ARGN})
  target_sources(${TARGET} PRIVATE ${ARGN})
  target_include_directories(${TARGET} PRIVATE ${gen_dir})
  add_dependencies(${TARGET} ${EFFECT}_names)
endfunction()

# Kernel sources (.cu) are CUDA C++. With the CPU runtime they compile as
# plain C++ against its headers; with OFXFW_REAL_CUDA nvcc compiles them.
# Their thread loops are the hot code of every render: optimised builds
# compile them at -O3 whatever the build type's own level.
function(ofxfw_kernel_sources)
  if(NOT OFXFW_REAL_CUDA)
    set_source_files_properties(${ARGN} PROPERTIES LANGUAGE CXX
      COMPILE_OPTIONS "-xc++;$<$<NOT:$<CONFIG:Debug>>:-O3>")
  endif()
endfunction()
