# JUCE's modules compiled once into one static library. JUCE's module targets are INTERFACE
# libraries that add their sources to whoever links them, so only this library links them;
# everything else links tolvane_juce and sees headers, definitions and system libraries.

set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

pkg_check_modules(TOLVANE_SYSTEM_LIBS REQUIRED IMPORTED_TARGET
    freetype2 fontconfig alsa libpng libjpeg zlib)

set(TOLVANE_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_formats juce_audio_devices juce_audio_processors
    juce_audio_utils juce_dsp)

add_library(tolvane_juce STATIC)
foreach(module IN LISTS TOLVANE_JUCE_MODULES)
    target_link_libraries(tolvane_juce PRIVATE juce::${module})
    string(TOUPPER ${module} upper)
    target_compile_definitions(tolvane_juce PUBLIC JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()

target_include_directories(tolvane_juce PUBLIC "${JUCE_MODULES_DIR}" "${CMAKE_SOURCE_DIR}")
# JUCE's VST3 wrapper and host read the SDK headers it ships.
target_include_directories(tolvane_juce SYSTEM PUBLIC "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")
# Plug-ins define this themselves (0); the library must agree with them.
target_compile_definitions(tolvane_juce PRIVATE JUCE_STANDALONE_APPLICATION=0)
target_compile_definitions(tolvane_juce PUBLIC
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_VST=0
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_PLUGINHOST_LV2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_USE_XRANDR=1
    JUCE_JACK=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    $<$<CONFIG:Debug>:DEBUG=1>
    $<$<CONFIG:Debug>:_DEBUG=1>)
target_compile_features(tolvane_juce PUBLIC cxx_std_20)
target_link_libraries(tolvane_juce PUBLIC PkgConfig::TOLVANE_SYSTEM_LIBS pthread dl rt)
set_target_properties(tolvane_juce PROPERTIES POSITION_INDEPENDENT_CODE ON)
# JUCE's own sources are not ours to lint.
target_compile_options(tolvane_juce PRIVATE -w)

# JUCE's core, data structures and message loop once more, compiled under the thread sanitizer,
# for the thread tests that race host calls against the message thread: linked into such a test,
# its objects stand in for the library's, so the sanitizer sees the atomics that hand strings
# and value trees from thread to thread (not seeing them, it reports every shared string).
add_library(tolvane_juce_core_tsan OBJECT
    "${JUCE_MODULES_DIR}/juce_core/juce_core.cpp"
    "${JUCE_MODULES_DIR}/juce_data_structures/juce_data_structures.cpp"
    "${JUCE_MODULES_DIR}/juce_events/juce_events.cpp")
target_link_libraries(tolvane_juce_core_tsan PUBLIC tolvane_juce)
target_compile_definitions(tolvane_juce_core_tsan PRIVATE JUCE_STANDALONE_APPLICATION=0)
# Built for tests alone, like every sanitized build: -O1 and line tables.
target_compile_options(tolvane_juce_core_tsan PRIVATE -w -fsanitize=thread -O1 -g1)
set_target_properties(tolvane_juce_core_tsan PROPERTIES POSITION_INDEPENDENT_CODE ON EXCLUDE_FROM_ALL ON)
