# Installs the audio_tool component with HOME pointing at a scratch folder and
# checks that the tool lands at HOME/.config/corvanestudio/tools/corvane_audio
# as an executable program that answers --help.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env HOME=${WORK_DIR} ${CMAKE_COMMAND} --install ${BUILD_DIR} --component audio_tool
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed (${rc}): ${out}${err}")
endif()
set(tool ${WORK_DIR}/.config/corvanestudio/tools/corvane_audio)
if(NOT EXISTS ${tool})
  message(FATAL_ERROR "not installed at ${tool}: ${out}")
endif()
execute_process(COMMAND ${tool} --help RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "usage: corvane_audio --input")
  message(FATAL_ERROR "installed tool does not run (${rc}): ${out}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
