# One golden-image test (see AddOfxEffectTest.cmake): render, then compare
# with the stored image, or store the render when OFXFW_UPDATE_EXPECTED is set.
#
#   cmake -DSETTINGS=file -P RunEffectTest.cmake
include(${SETTINGS})

get_filename_component(work "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${work}")
file(REMOVE "${OUTPUT}" "${DIFF}")
execute_process(COMMAND "${OFXHOST}" render "${BUNDLE}" --output "${OUTPUT}" ${RENDER_ARGS} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NAME}: the render failed (ofxhost exit code ${rc})")
endif()

set(update "$ENV{OFXFW_UPDATE_EXPECTED}")
if(update AND NOT update STREQUAL "0")
  get_filename_component(expect_dir "${EXPECT}" DIRECTORY)
  file(MAKE_DIRECTORY "${expect_dir}")
  file(COPY_FILE "${OUTPUT}" "${EXPECT}")
  message(STATUS "${NAME}: wrote the expected image ${EXPECT}")
  return()
endif()

if(NOT EXISTS "${EXPECT}")
  message(FATAL_ERROR "${NAME}: there is no expected image ${EXPECT}. To store this render "
                      "(${OUTPUT}) as the expected image, run the test with OFXFW_UPDATE_EXPECTED=1, "
                      "e.g. OFXFW_UPDATE_EXPECTED=1 ctest -R '^${NAME}$'")
endif()
execute_process(COMMAND "${OFXHOST}" compare "${OUTPUT}" "${EXPECT}" --tolerance "${TOLERANCE}" --diff "${DIFF}"
                RESULT_VARIABLE rc)
if(rc EQUAL 1)
  message(FATAL_ERROR "${NAME}: the render differs from ${EXPECT} beyond the tolerance ${TOLERANCE}.\n"
                      "  rendered:    ${OUTPUT}\n"
                      "  differences: ${DIFF}\n"
                      "If the change is intended, store the new render: "
                      "OFXFW_UPDATE_EXPECTED=1 ctest -R '^${NAME}$'")
elseif(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NAME}: ofxhost compare could not compare ${OUTPUT} with ${EXPECT} (exit code ${rc})")
endif()
