# Options are never taken for a folder: --help prints the usage, an unknown option is a usage error, and
# neither writes anything. Called by CTest with SNAPSHOT and WORK_DIR set.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

function(run_snapshot expected_result output_variable)
    execute_process(COMMAND "${SNAPSHOT}" ${ARGN}
        WORKING_DIRECTORY "${WORK_DIR}"
        OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result)
    if(NOT result EQUAL expected_result)
        message(FATAL_ERROR "tharn-snapshot ${ARGN} exited with ${result}, not ${expected_result}: ${out}${err}")
    endif()
    file(GLOB written "${WORK_DIR}/*")
    if(written)
        message(FATAL_ERROR "tharn-snapshot ${ARGN} wrote ${written}")
    endif()
    set(${output_variable} "${out}${err}" PARENT_SCOPE)
endfunction()

foreach(help_option --help -h)
    run_snapshot(0 usage ${help_option})
    if(NOT usage MATCHES "^Usage: tharn-snapshot")
        message(FATAL_ERROR "tharn-snapshot ${help_option} printed no usage: ${usage}")
    endif()
endforeach()

foreach(arguments "--frobnicate;shots" "shots;--frobnicate" "--" "shots;no_such_shot")
    run_snapshot(2 reason ${arguments})
    if(NOT reason MATCHES "^tharn-snapshot: ")
        message(FATAL_ERROR "tharn-snapshot ${arguments} gave no reason: ${reason}")
    endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
