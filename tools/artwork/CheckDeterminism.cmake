# Runs the artwork generator twice into fresh folders and fails unless both runs wrote the same files with
# the same bytes. Called by CTest with GENERATOR, LAYOUT and WORK_DIR set.
file(REMOVE_RECURSE "${WORK_DIR}")

foreach(run IN ITEMS first second)
    execute_process(COMMAND "${GENERATOR}" "${LAYOUT}" "${WORK_DIR}/${run}" RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "the ${run} run of the artwork generator failed (${result})")
    endif()
endforeach()

file(GLOB_RECURSE first_files RELATIVE "${WORK_DIR}/first" "${WORK_DIR}/first/*")
file(GLOB_RECURSE second_files RELATIVE "${WORK_DIR}/second" "${WORK_DIR}/second/*")
list(SORT first_files)
list(SORT second_files)
if(NOT first_files STREQUAL second_files)
    message(FATAL_ERROR "the two runs wrote different sets of files")
endif()
list(LENGTH first_files count)
if(count EQUAL 0)
    message(FATAL_ERROR "the generator wrote no files")
endif()

foreach(file IN LISTS first_files)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK_DIR}/first/${file}" "${WORK_DIR}/second/${file}"
        RESULT_VARIABLE different)
    if(different)
        message(FATAL_ERROR "${file} differs between two runs")
    endif()
endforeach()

message(STATUS "${count} files identical across two runs")
file(REMOVE_RECURSE "${WORK_DIR}")
