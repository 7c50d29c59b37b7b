# Helpers shared by the plug-in, the tools, the tests and the benchmark.

set(THARN_WARNING_FLAGS
    -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wcast-align -Wunused -Wnull-dereference -Wformat=2)

# Warnings apply to the project's own files only, not to the JUCE module
# sources compiled into the same targets.
function(tharn_enable_warnings)
    set(flags ${THARN_WARNING_FLAGS})
    if(THARN_WARNINGS_AS_ERRORS)
        list(APPEND flags -Werror)
    endif()
    foreach(file IN LISTS ARGN)
        if(file MATCHES "\\.cpp$")
            set_property(SOURCE "${file}" APPEND PROPERTY COMPILE_OPTIONS ${flags})
        endif()
    endforeach()
endfunction()

# Links a program against the shared plug-in library and gives it the same
# JUCE configuration, so every header is seen exactly as the library saw it.
function(tharn_link_core target)
    target_link_libraries(${target} PRIVATE TharnDevice)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:TharnDevice,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:TharnDevice,COMPILE_DEFINITIONS>)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(absolute_sources)
    foreach(file IN LISTS sources)
        if(IS_ABSOLUTE "${file}")
            list(APPEND absolute_sources "${file}")
        else()
            list(APPEND absolute_sources "${source_dir}/${file}")
        endif()
    endforeach()
    set(flags ${THARN_WARNING_FLAGS})
    if(THARN_WARNINGS_AS_ERRORS)
        list(APPEND flags -Werror)
    endif()
    set_source_files_properties(${absolute_sources} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "${flags}")
endfunction()

# A program that loads plug-ins through JUCE's hosting classes. It links JUCE itself and none of the
# plug-in's code, so a hosted bundle never meets a second copy of the processor in the same process. Its
# JUCE GUI modules are the mended ones of cmake/JucePatches.cmake.
function(tharn_link_plugin_hosting target)
    tharn_use_patched_juce_gui(${target})
    target_compile_definitions(${target}
        PRIVATE
            JUCE_PLUGINHOST_LV2=1
            JUCE_USE_CURL=0
            JUCE_WEB_BROWSER=0)
    target_link_libraries(${target}
        PRIVATE
            juce::juce_audio_processors
            PkgConfig::THARN_SYSTEM_LIBS
            juce::juce_recommended_config_flags)
endfunction()
