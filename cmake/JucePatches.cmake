# Mends faults of JUCE 7.0.5's plug-in wrappers and Linux windows without touching the system's JUCE: each
# faulty file is copied into the build tree at configure time, a patch from cmake/juce-patches/ is applied to
# the copy, and the targets that compile the file are pointed at the copy. A patch that does not apply exactly, as after a JUCE update, stops the
# configure: the fault may be mended upstream, or the patch needs redoing, and neither may pass unnoticed.

find_program(THARN_PATCH_PROGRAM patch REQUIRED)

set(THARN_JUCE_PATCHED_DIR "${CMAKE_BINARY_DIR}/juce-patched")

# Writes ${THARN_JUCE_PATCHED_DIR}/<module path> from the JUCE module file of the same path with the patches
# applied in order. JUCE's files have CRLF line ends; the copy and the patches use LF.
function(tharn_patch_juce_file module_path)
    set(original "${JUCE_MODULES_DIR}/${module_path}")
    set(patched "${THARN_JUCE_PATCHED_DIR}/${module_path}")
    if(NOT EXISTS "${original}")
        message(FATAL_ERROR "JUCE patches ${ARGN}: ${original} does not exist")
    endif()

    # Patched in a scratch file first: the copy itself changes only when its text does, so that a new
    # configure does not rebuild what compiles it.
    set(scratch "${patched}.new")
    file(READ "${original}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    file(WRITE "${scratch}" "${text}")
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}")
    foreach(patch_name IN LISTS ARGN)
        set(patch_file "${PROJECT_SOURCE_DIR}/cmake/juce-patches/${patch_name}")
        execute_process(
            COMMAND "${THARN_PATCH_PROGRAM}" --batch --forward --fuzz=0 --no-backup-if-mismatch
                    --reject-file=- "${scratch}" "${patch_file}"
            RESULT_VARIABLE result
            OUTPUT_VARIABLE output
            ERROR_VARIABLE output)
        if(NOT result EQUAL 0)
            file(REMOVE "${scratch}" "${patched}")
            message(FATAL_ERROR "JUCE patch ${patch_name} does not apply to ${original}:\n${output}")
        endif()
        set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch_file}")
    endforeach()
    configure_file("${scratch}" "${patched}" COPYONLY)
    file(REMOVE "${scratch}")
endfunction()

# VST3: the wrapper copies each bus's channel mapping, a vector, on every audio block, which allocates on the
# audio thread. The wrapper includes the header by its module path, so the patched copy comes first on the
# wrapper's include path.
tharn_patch_juce_file(juce_audio_processors/format_types/juce_VST3Common.h vst3-bus-mapping-by-reference.patch)
target_include_directories(TharnDevice_VST3 BEFORE PRIVATE "${THARN_JUCE_PATCHED_DIR}")

# LV2: the wrapper never tells the host the parameter values it did not set (after instantiation, after a
# restore, on patch:Get), overrides the bypass parameter from the host's "enabled" port on every block, and
# writes a description that the LV2 validator rejects (port properties on parameters, an undefined preset
# property, an empty contact address, a misplaced UI feature) and that names no units or plug-in class. The
# wrapper's source includes its implementation by a relative path, so both files are copied and the LV2
# target compiles the copies instead of JUCE's.
tharn_patch_juce_file(juce_audio_plugin_client/LV2/juce_LV2_Client.cpp lv2-client.patch)
configure_file("${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp"
               "${THARN_JUCE_PATCHED_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp" COPYONLY)
set_source_files_properties("${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp"
                            PROPERTIES HEADER_FILE_ONLY ON)
target_sources(TharnDevice_LV2
    PRIVATE "${THARN_JUCE_PATCHED_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp")

# The windows (Linux only; macOS compiles the GUI modules from their .mm sources). Each module's source
# (juce_<module>.cpp) includes its files by relative paths, so a copy of it next to the patched file
# compiles the patched file in place of JUCE's; its other relative includes find JUCE's own files through the
# module's folder. Every program that compiles the GUI modules compiles these copies (see
# tharn_use_patched_juce_gui), so the plug-in, the tests, the tools and the hosts share the same window code.
set(THARN_PATCHED_JUCE_GUI_MODULES juce_gui_basics juce_gui_extra)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    # The window's frame clock is a timer descriptor served by the message loop instead of a juce::Timer,
    # which woke the timer thread several times and posted a message for every frame, and it is no longer
    # restarted on every bounds change. An opaque window's areas are no longer cleared before each paint.
    tharn_patch_juce_file(juce_gui_basics/native/juce_linux_Windowing.cpp linux-window-frame-clock.patch
                          linux-window-opaque-repaint.patch)
    # Hosting: JUCE's embedding of a plug-in's X window queues a resize on every ConfigureNotify and runs it
    # even when the host has closed the window meanwhile, on freed memory.
    tharn_patch_juce_file(juce_gui_extra/native/juce_linux_XEmbedComponent.cpp xembed-queued-resize-after-close.patch)
    foreach(module IN LISTS THARN_PATCHED_JUCE_GUI_MODULES)
        configure_file("${JUCE_MODULES_DIR}/${module}/${module}.cpp" "${THARN_JUCE_PATCHED_DIR}/${module}/${module}.cpp"
                       COPYONLY)
    endforeach()
endif()

# Makes a program compile the mended GUI modules instead of JUCE's. Source properties belong to a directory,
# so every program in the target's directory that compiles the GUI modules must use this too.
function(tharn_use_patched_juce_gui target)
    if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
        return()
    endif()
    foreach(module IN LISTS THARN_PATCHED_JUCE_GUI_MODULES)
        set(original "${JUCE_MODULES_DIR}/${module}/${module}.cpp")
        set(copy "${THARN_JUCE_PATCHED_DIR}/${module}/${module}.cpp")
        set_source_files_properties("${original}" TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
        set_source_files_properties("${copy}" TARGET_DIRECTORY ${target}
                                    PROPERTIES COMPILE_OPTIONS "-iquote;${JUCE_MODULES_DIR}/${module}")
        target_sources(${target} PRIVATE "${copy}")
    endforeach()
endfunction()

# The plug-in's library, which every format, test, tool and benchmark links.
tharn_use_patched_juce_gui(TharnDevice)
