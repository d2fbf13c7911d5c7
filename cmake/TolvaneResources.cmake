# A deliverable's embedded files: its manual, built from our own groff (ms) source into a PDF,
# and any font files, all looked up by name through JUCE's BinaryData.
find_program(TOLVANE_GROFF groff REQUIRED)
find_program(TOLVANE_PS2PDF ps2pdf REQUIRED)

# tolvane_add_resources(<target> MANUAL <source.ms> PDF <File-Name.pdf> [FILES <files...>])
# The PDF's resource name follows JUCE's rule (File-Name.pdf -> File-Name_pdf; "-" and "." become "_").
function(tolvane_add_resources target)
    cmake_parse_arguments(ARG "" "MANUAL;PDF" "FILES" ${ARGN})
    set(sources)

    if(ARG_MANUAL)
        get_filename_component(stem "${ARG_PDF}" NAME_WE)
        set(pdf "${CMAKE_CURRENT_BINARY_DIR}/${ARG_PDF}")
        set(command sh -c
            "'${TOLVANE_GROFF}' -ms -t -Tps '${ARG_MANUAL}' > '${stem}.ps' && '${TOLVANE_PS2PDF}' '${stem}.ps' '${ARG_PDF}'")

        # JUCE's binary-data step wants its inputs when CMake runs: make the PDF once now, and
        # again in the build whenever its source changes.
        if(NOT EXISTS "${pdf}")
            execute_process(COMMAND ${command} WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" RESULT_VARIABLE result)
            if(NOT result EQUAL 0)
                message(FATAL_ERROR "The manual ${ARG_PDF} could not be built (groff and ghostscript are needed)")
            endif()
        endif()

        add_custom_command(OUTPUT "${pdf}"
            COMMAND ${command}
            WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
            DEPENDS "${ARG_MANUAL}"
            COMMENT "Building ${ARG_PDF}"
            VERBATIM)
        list(APPEND sources "${pdf}")
    endif()

    list(APPEND sources ${ARG_FILES})
    juce_add_binary_data(${target} SOURCES ${sources})

    # JUCE's generator only watches its list of inputs; it must also run when their content changes.
    add_custom_command(OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_${target}/JuceLibraryCode/BinaryData1.cpp"
        APPEND DEPENDS ${sources})
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()
