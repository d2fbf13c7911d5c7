# Functions every component uses: a library of our own code, a deliverable, a test.

include(GoogleTest)

set(TOLVANE_COMPANY "Tolvane")
set(TOLVANE_MANUFACTURER_CODE "Tlvn")
set(TOLVANE_VST3_DIR "${CMAKE_BINARY_DIR}/vst3")
set(TOLVANE_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)
set(TOLVANE_BATCH_SIZE 8)
# Code built for tests alone (never the products' code, which stays as the bundles have it): a
# test's own code, and a sanitized build of a product's code, which runs the tests' long renders.
set(TOLVANE_TEST_ONLY_OPTIMISATION -Og)
set(TOLVANE_SANITIZED_OPTIMISATION -O1)
set(TOLVANE_SANITIZED_DEBUG_INFO -g1)

# Static library of our own code, linked by a deliverable and by its tests.
function(tolvane_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_link_libraries(${name} PUBLIC tolvane_juce ${ARG_LIBS})
    target_compile_options(${name} PRIVATE ${TOLVANE_WARNINGS})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    tolvane_compile_in_batches(${name})
    set_property(GLOBAL APPEND PROPERTY TOLVANE_LIBRARY_TARGETS ${name})
endfunction()

# Most of a translation unit's time here goes into JUCE's and GoogleTest's headers, not our code, so
# our libraries and tests compile their sources in batches that read those headers once. (A source
# with options of its own stays alone; a wide copy and the engine sources it pairs with stay file
# by file.)
function(tolvane_compile_in_batches name)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TOLVANE_BATCH_SIZE})
    # In a batch every source but the first is an included file, so GCC takes a test fixture kept in
    # its file's anonymous namespace for one declared in a header and warns of it.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
endfunction()

# The targets a target links, directly or through others, into the list `out`.
function(tolvane_linked_targets target out)
    set(seen "")
    set(pending ${target})
    while(pending)
        list(POP_FRONT pending current)
        foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
            get_target_property(links ${current} ${property})
            foreach(link IN LISTS links)
                string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
                if(TARGET "${link}" AND NOT link IN_LIST seen)
                    list(APPEND seen ${link})
                    list(APPEND pending ${link})
                endif()
            endforeach()
        endforeach()
    endwhile()
    set(${out} "${seen}" PARENT_SCOPE)
endfunction()

# A test that compiles some of a library's sources itself (under a sanitizer, say) and links that
# library for the rest relies on the linker taking no library object that defines them again. So
# such a source stays out of the library's batches: its own object is one the linker never needs.
# So do the sources a library names as its own to compile file by file (TOLVANE_FILE_BY_FILE).
# Such a library batches only the sources it gives a group, while the tests that compile the same
# files batch them as they like.
function(tolvane_keep_recompiled_sources_alone)
    get_property(tests GLOBAL PROPERTY TOLVANE_TEST_TARGETS)
    get_property(libraries GLOBAL PROPERTY TOLVANE_LIBRARY_TARGETS)
    foreach(library IN LISTS libraries)
        get_target_property(alone ${library} TOLVANE_FILE_BY_FILE)
        if(NOT alone)
            set(alone "")
        endif()
        set(alone_${library} "${alone}")
    endforeach()
    foreach(test IN LISTS tests)
        get_target_property(testDir ${test} SOURCE_DIR)
        get_target_property(testSources ${test} SOURCES)
        set(compiled "")
        foreach(source IN LISTS testSources)
            get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${testDir}")
            list(APPEND compiled "${path}")
        endforeach()
        tolvane_linked_targets(${test} linked)
        foreach(library IN LISTS linked)
            if(library IN_LIST libraries)
                list(APPEND alone_${library} ${compiled})
            endif()
        endforeach()
    endforeach()
    foreach(library IN LISTS libraries)
        get_target_property(batched ${library} UNITY_BUILD)
        if(NOT batched)
            continue()
        endif()
        get_target_property(dir ${library} SOURCE_DIR)
        get_target_property(sources ${library} SOURCES)
        set(rest "")
        set(anyAlone FALSE)
        foreach(source IN LISTS sources)
            get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${dir}")
            if(path IN_LIST alone_${library})
                set(anyAlone TRUE)
            else()
                list(APPEND rest "${path}")
            endif()
        endforeach()
        if(NOT anyAlone)
            continue()
        endif()
        set_target_properties(${library} PROPERTIES UNITY_BUILD_MODE GROUP)
        set(batch 0)
        set(count 0)
        foreach(path IN LISTS rest)
            set_source_files_properties("${path}" DIRECTORY "${dir}" PROPERTIES UNITY_GROUP "${library}_${batch}")
            math(EXPR count "${count} + 1")
            if(count EQUAL TOLVANE_BATCH_SIZE)
                math(EXPR batch "${batch} + 1")
                set(count 0)
            endif()
        endforeach()
    endforeach()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL tolvane_keep_recompiled_sources_alone)

# The tests that compile test code only take the headers' one parse, made once every target exists.
function(tolvane_share_test_headers)
    get_property(users GLOBAL PROPERTY TOLVANE_TEST_HEADER_USERS)
    foreach(test IN LISTS users)
        target_precompile_headers(${test} REUSE_FROM tolvane_test_headers)
    endforeach()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL tolvane_share_test_headers)

# One VST3 deliverable. The bundle lands in <build>/vst3/<PRODUCT_NAME>.vst3 and is installed, unless
# it is TEST_ONLY: a module for our tests, which no user's host may list.
function(tolvane_add_plugin target)
    cmake_parse_arguments(ARG "IS_SYNTH;MIDI_INPUT;KEEP_MIDI_CC_PARAMS;TEST_ONLY"
        "PRODUCT_NAME;CODE;VERSION;CATEGORY" "SOURCES;LIBS" ${ARGN})
    string(REPLACE "|" ";" categories "${ARG_CATEGORY}")
    set(is_synth FALSE)
    set(midi_in FALSE)
    if(ARG_IS_SYNTH)
        set(is_synth TRUE)
    endif()
    if(ARG_MIDI_INPUT)
        set(midi_in TRUE)
    endif()
    juce_add_plugin(${target}
        PRODUCT_NAME "${ARG_PRODUCT_NAME}"
        COMPANY_NAME "${TOLVANE_COMPANY}"
        BUNDLE_ID "com.tolvane.${target}"
        VERSION "${ARG_VERSION}"
        PLUGIN_MANUFACTURER_CODE ${TOLVANE_MANUFACTURER_CODE}
        PLUGIN_CODE ${ARG_CODE}
        FORMATS VST3
        IS_SYNTH ${is_synth}
        NEEDS_MIDI_INPUT ${midi_in}
        NEEDS_MIDI_OUTPUT FALSE
        IS_MIDI_EFFECT FALSE
        EDITOR_WANTS_KEYBOARD_FOCUS FALSE
        VST3_CATEGORIES ${categories}
        COPY_PLUGIN_AFTER_BUILD TRUE
        VST3_COPY_DIR "${TOLVANE_VST3_DIR}")
    target_sources(${target} PRIVATE ${ARG_SOURCES})
    if(ARG_KEEP_MIDI_CC_PARAMS)
        set(emulate_cc 1)
    else()
        set(emulate_cc 0)
    endif()
    # PUBLIC so the VST3 wrapper target, which compiles JUCE's wrapper, sees the same settings.
    target_compile_definitions(${target} PUBLIC
        JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS=${emulate_cc})
    target_link_libraries(${target} PUBLIC ${ARG_LIBS} tolvane_juce)
    target_compile_options(${target} PRIVATE ${TOLVANE_WARNINGS})
    set_property(GLOBAL APPEND PROPERTY TOLVANE_PLUGIN_TARGETS ${target}_VST3)
    if(NOT ARG_TEST_ONLY)
        install(DIRECTORY "${TOLVANE_VST3_DIR}/${ARG_PRODUCT_NAME}.vst3" DESTINATION "." USE_SOURCE_PERMISSIONS)
    endif()
endfunction()

# A GoogleTest executable; each TEST is its own CTest entry with HOME in a fresh folder, so
# presets and settings never touch a real user's files.
function(tolvane_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PLUGINS;SANITIZE;LABELS;SCREEN_TESTS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    set_property(GLOBAL APPEND PROPERTY TOLVANE_TEST_TARGETS ${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} tolvane_testing GTest::gtest GTest::gtest_main)
    target_compile_options(${name} PRIVATE ${TOLVANE_WARNINGS})
    tolvane_compile_in_batches(${name})
    if(NOT ARG_SANITIZE)
        target_link_libraries(${name} PRIVATE tolvane_testing_malloc)
    endif()
    if(ARG_SANITIZE)
        list(JOIN ARG_SANITIZE "," sanitizers)
        # A sanitized build is for its tests alone: -O1 and line tables (enough for the sanitizer's
        # reports to name files and lines) compile in well under half the time of -O3 with full
        # debug information.
        target_compile_options(${name} PRIVATE -fsanitize=${sanitizers} -fno-sanitize-recover=all -fno-omit-frame-pointer
            ${TOLVANE_SANITIZED_OPTIMISATION} ${TOLVANE_SANITIZED_DEBUG_INFO})
        target_link_options(${name} PRIVATE -fsanitize=${sanitizers})
        list(APPEND ARG_LABELS sanitize)
    else()
        # A test that compiles only test code (no engine or processor source of a product) needs
        # none of -O3's time: what it checks runs in the libraries it links, built as the products.
        # Its batches take JUCE's and GoogleTest's headers from the one parse that all such tests
        # share (shared/testing).
        set(onlyTestCode TRUE)
        foreach(source IN LISTS ARG_SOURCES)
            get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
            file(RELATIVE_PATH path "${CMAKE_SOURCE_DIR}" "${path}")
            if(NOT path MATCHES "(^|/)tests/")
                set(onlyTestCode FALSE)
            endif()
        endforeach()
        if(onlyTestCode)
            target_compile_options(${name} PRIVATE ${TOLVANE_TEST_ONLY_OPTIMISATION})
            set_property(GLOBAL APPEND PROPERTY TOLVANE_TEST_HEADER_USERS ${name})
        endif()
    endif()
    foreach(plugin IN LISTS ARG_PLUGINS)
        add_dependencies(${name} ${plugin}_VST3)
    endforeach()
    if(ARG_PLUGINS)
        add_dependencies(${name} plughost)
    endif()
    # Each test makes its own fresh home below this folder (shared/testing/TestHome.cpp).
    set(home "${CMAKE_BINARY_DIR}/testhome/${name}")
    file(MAKE_DIRECTORY "${home}")
    set(properties ENVIRONMENT "TOLVANE_TEST_HOME=${home}" TIMEOUT 600)
    if(ARG_LABELS)
        list(APPEND properties LABELS "${ARG_LABELS}")
    endif()
    # A sanitizer build runs the same tests again; its names must not hide the plain ones.
    set(prefix "")
    if(ARG_SANITIZE)
        set(prefix "sanitized:")
    endif()
    # The tests that take a picture of a module's window in plughost read it back from the one X
    # screen, where two at once can cover each other's windows: SCREEN_TESTS names them (gtest
    # patterns), and they take turns. Every other test, a run of plughost without a window among
    # them, runs beside anything.
    set(rest "")
    if(ARG_SCREEN_TESTS)
        list(JOIN ARG_SCREEN_TESTS ":" screenTests)
        gtest_discover_tests(${name}
            TEST_PREFIX "${prefix}"
            TEST_FILTER "${screenTests}"
            TEST_LIST ${name}_SCREEN_TESTS
            DISCOVERY_MODE PRE_TEST
            DISCOVERY_TIMEOUT 60
            PROPERTIES ${properties} RESOURCE_LOCK plughost_screen)
        set(rest TEST_FILTER "-${screenTests}")
    endif()
    gtest_discover_tests(${name}
        TEST_PREFIX "${prefix}"
        ${rest}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES ${properties})
endfunction()

# A second copy of an engine's sources for processors with x86-64-v3's wider instructions (AVX2,
# BMI), without fused multiply-add, so every float operation rounds as in the portable copy and
# both give the same samples to the bit. Its global symbols are renamed with the prefix "name_"
# so the two copies live side by side in one module. The library FOR links it and is compiled
# with TOLVANE_WIDE_TWIN: its engine asks the processor what it has and hands its work to the
# wide copy through an entry of its own (the copy itself is compiled with TOLVANE_WIDE_COPY).
function(tolvane_add_wide_twin name)
    cmake_parse_arguments(ARG "" "FOR;USES" "SOURCES" ${ARGN})
    add_library(${name}_unrenamed STATIC ${ARG_SOURCES})
    target_link_libraries(${name}_unrenamed PRIVATE tolvane_juce)
    target_compile_options(${name}_unrenamed PRIVATE ${TOLVANE_WARNINGS} -march=x86-64-v3 -mno-fma -ffp-contract=off)
    target_compile_definitions(${name}_unrenamed PRIVATE TOLVANE_WIDE_COPY=1)
    set_target_properties(${name}_unrenamed PROPERTIES POSITION_INDEPENDENT_CODE ON)

    # USES names another wide copy whose code this one calls: its calls go to that copy.
    set(uses "")
    set(usesDepends "")
    set(usesLink "")
    if(ARG_USES)
        set(uses "-DUSES_INPUT=$<TARGET_FILE:${ARG_USES}_unrenamed>" "-DUSES_PREFIX=${ARG_USES}_")
        set(usesDepends ${ARG_USES}_unrenamed)
        set(usesLink ${ARG_USES})
    endif()

    set(renamed "${CMAKE_CURRENT_BINARY_DIR}/lib${name}.a")
    add_custom_command(OUTPUT "${renamed}"
        COMMAND "${CMAKE_COMMAND}" "-DNM=${CMAKE_NM}" "-DOBJCOPY=${CMAKE_OBJCOPY}"
            "-DINPUT=$<TARGET_FILE:${name}_unrenamed>" "-DOUTPUT=${renamed}" "-DPREFIX=${name}_" ${uses}
            -P "${CMAKE_SOURCE_DIR}/cmake/RenameSymbols.cmake"
        DEPENDS ${name}_unrenamed ${usesDepends} "${CMAKE_SOURCE_DIR}/cmake/RenameSymbols.cmake"
        COMMENT "Renaming the symbols of ${name}"
        VERBATIM)
    add_custom_target(${name}_renaming DEPENDS "${renamed}")
    add_library(${name} STATIC IMPORTED GLOBAL)
    set_target_properties(${name} PROPERTIES IMPORTED_LOCATION "${renamed}" INTERFACE_LINK_LIBRARIES "tolvane_juce;${usesLink}")
    add_dependencies(${name} ${name}_renaming)

    target_link_libraries(${ARG_FOR} PUBLIC ${name})
    target_compile_definitions(${ARG_FOR} PRIVATE TOLVANE_WIDE_TWIN=1)
    # Both copies of the engine compile file by file, so neither sees more of it at once than the
    # other; the rest of the library FOR (a processor, an editor) still compiles in batches.
    foreach(source IN LISTS ARG_SOURCES)
        get_filename_component(path "${source}" ABSOLUTE)
        set_property(TARGET ${ARG_FOR} APPEND PROPERTY TOLVANE_FILE_BY_FILE "${path}")
    endforeach()
endfunction()
