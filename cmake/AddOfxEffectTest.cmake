# add_ofx_effect_test(NAME
#                     BUNDLE effect          an effect built by add_ofx_effect
#                     [ARGS arg...]          ofxhost render arguments (all but the bundle
#                                            and --output): size, inputs, parameters, time
#                     EXPECT file            the stored image (.exr, or .png for a preview),
#                                            relative to the current source folder
#                     [TOLERANCE t])         largest difference per channel still the same
#                                            (default 0: the same pixels)
#
# Registers the ctest NAME: renders one frame of the effect with
# `ofxhost render BUNDLE --output ... ARGS` and compares it with EXPECT through
# `ofxhost compare --tolerance t`. A failure names the rendered image and a
# picture of the differences (in the build folder, NAME_golden/), which
# `ofxhost compare` explains channel by channel.
#
# Writing or rewriting the expected image: run the test with
# OFXFW_UPDATE_EXPECTED=1 in the environment,
#
#   OFXFW_UPDATE_EXPECTED=1 ctest --test-dir build -R '^NAME$'
#
# which renders and stores the frame as EXPECT (the test then passes), and
# commit the file. Without it, a missing EXPECT fails the test saying so.

set(OFXFW_RUN_EFFECT_TEST ${CMAKE_CURRENT_LIST_DIR}/RunEffectTest.cmake)

function(add_ofx_effect_test NAME)
  cmake_parse_arguments(ARG "" "BUNDLE;EXPECT;TOLERANCE" "ARGS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "add_ofx_effect_test(${NAME}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_BUNDLE OR NOT TARGET ${ARG_BUNDLE})
    message(FATAL_ERROR "add_ofx_effect_test(${NAME}): BUNDLE must name an effect built by add_ofx_effect")
  endif()
  if(NOT ARG_EXPECT)
    message(FATAL_ERROR "add_ofx_effect_test(${NAME}): EXPECT names the stored image")
  endif()
  if(NOT DEFINED ARG_TOLERANCE)
    set(ARG_TOLERANCE 0)
  endif()
  get_filename_component(expect "${ARG_EXPECT}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(ext "${expect}" LAST_EXT)
  string(TOLOWER "${ext}" ext)
  if(NOT ext STREQUAL ".exr" AND NOT ext STREQUAL ".png")
    message(FATAL_ERROR "add_ofx_effect_test(${NAME}): EXPECT must be a .exr or .png file, got ${ARG_EXPECT}")
  endif()

  # The settings travel in a file: render arguments may hold anything a
  # command line does.
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${NAME}_golden)
  set(quoted "")
  foreach(arg IN LISTS ARG_ARGS)
    string(APPEND quoted " [==[${arg}]==]")
  endforeach()
  set(settings ${work}/settings-$<CONFIG>.cmake)
  file(GENERATE OUTPUT ${settings} CONTENT
"set(NAME [==[${NAME}]==])
set(OFXHOST [==[$<TARGET_FILE:ofxhost>]==])
set(BUNDLE [==[$<TARGET_PROPERTY:${ARG_BUNDLE},BUNDLE_DIR>]==])
set(RENDER_ARGS${quoted})
set(EXPECT [==[${expect}]==])
set(TOLERANCE [==[${ARG_TOLERANCE}]==])
set(OUTPUT [==[${work}/rendered${ext}]==])
set(DIFF [==[${work}/differences.png]==])
")
  add_test(NAME ${NAME} COMMAND ${CMAKE_COMMAND} -DSETTINGS=${settings} -P ${OFXFW_RUN_EFFECT_TEST})
  set_tests_properties(${NAME} PROPERTIES LABELS golden)
endfunction()
