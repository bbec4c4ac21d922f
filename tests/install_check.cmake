# Shows that installing puts every program into <prefix>/bin and that the main job's road runs
# with the installed programs. Run by CTest with BUILD, PREFIX, SOURCE and TOOLS set.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} OUTPUT_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
foreach(tool ${TOOLS})
  if(NOT EXISTS ${PREFIX}/bin/${tool})
    message(FATAL_ERROR "${tool} is not installed in ${PREFIX}/bin")
  endif()
endforeach()
execute_process(COMMAND bash ${SOURCE}/scripts/road.sh ${PREFIX}/bin ${PREFIX}/road
                OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the road with the installed programs stopped (${rc}):\n${out}")
endif()
file(REMOVE_RECURSE ${PREFIX})
