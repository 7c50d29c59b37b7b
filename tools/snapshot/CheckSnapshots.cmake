# Writes every shot of tharn-snapshot into a fresh folder and fails unless each listed shot became a PNG.
# Called by CTest with SNAPSHOT and WORK_DIR set.
file(REMOVE_RECURSE "${WORK_DIR}")

execute_process(COMMAND "${SNAPSHOT}" --list OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "tharn-snapshot --list failed (${result})")
endif()
string(STRIP "${listing}" listing)
string(REPLACE "\n" ";" names "${listing}")

execute_process(COMMAND "${SNAPSHOT}" "${WORK_DIR}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "tharn-snapshot failed (${result})")
endif()

foreach(name IN LISTS names)
    if(NOT EXISTS "${WORK_DIR}/${name}.png")
        message(FATAL_ERROR "shot ${name} was not written")
    endif()
    file(READ "${WORK_DIR}/${name}.png" signature LIMIT 8 HEX)
    if(NOT signature STREQUAL "89504e470d0a1a0a")
        message(FATAL_ERROR "shot ${name} is not a PNG file")
    endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
