# A deliverable's embedded files: its manual, built from our own groff (ms) source into a PDF,
# and any font files, all looked up by name through JUCE's BinaryData.
find_program(TOLVANE_GROFF groff REQUIRED)
find_program(TOLVANE_PS2PDF ps2pdf REQUIRED)
set(TOLVANE_MANUAL_PAGES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/ManualPages.cmake")

# tolvane_add_resources(<target> MANUAL <source.ms> PDF <File-Name.pdf> [PAGES <pages.json>] [FILES <files...>])
# The PDF's resource name follows JUCE's rule (File-Name.pdf -> File-Name_pdf; "-" and "." become "_").
# PAGES also embeds a JSON object of chapter title -> page, from the lines the manual reports with
# ".tm manualpage \n% Title" at each chapter head, so page numbers follow the manual as it is set.
function(tolvane_add_resources target)
    cmake_parse_arguments(ARG "" "MANUAL;PDF;PAGES" "FILES" ${ARGN})
    set(sources)

    if(ARG_MANUAL)
        get_filename_component(stem "${ARG_PDF}" NAME_WE)
        set(pdf "${CMAKE_CURRENT_BINARY_DIR}/${ARG_PDF}")
        set(outputs "${pdf}")
        if(ARG_PAGES)
            set(pages "${CMAKE_CURRENT_BINARY_DIR}/${ARG_PAGES}")
            list(APPEND outputs "${pages}")
            set(command sh -c
                "'${TOLVANE_GROFF}' -ms -t -Tps '${ARG_MANUAL}' > '${stem}.ps' 2> '${stem}.pages' && '${TOLVANE_PS2PDF}' '${stem}.ps' '${ARG_PDF}' && '${CMAKE_COMMAND}' -DIN='${stem}.pages' -DOUT='${pages}' -P '${TOLVANE_MANUAL_PAGES_SCRIPT}'")
        else()
            set(command sh -c
                "'${TOLVANE_GROFF}' -ms -t -Tps '${ARG_MANUAL}' > '${stem}.ps' && '${TOLVANE_PS2PDF}' '${stem}.ps' '${ARG_PDF}'")
        endif()

        # JUCE's binary-data step wants its inputs when CMake runs: make the PDF once now, and
        # again in the build whenever its source changes.
        set(missing FALSE)
        foreach(output IN LISTS outputs)
            if(NOT EXISTS "${output}")
                set(missing TRUE)
            endif()
        endforeach()
        if(missing)
            execute_process(COMMAND ${command} WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" RESULT_VARIABLE result)
            if(NOT result EQUAL 0)
                message(FATAL_ERROR "The manual ${ARG_PDF} could not be built (groff and ghostscript are needed)")
            endif()
        endif()

        add_custom_command(OUTPUT ${outputs}
            COMMAND ${command}
            WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
            DEPENDS "${ARG_MANUAL}"
            COMMENT "Building ${ARG_PDF}"
            VERBATIM)
        list(APPEND sources ${outputs})
    endif()

    list(APPEND sources ${ARG_FILES})
    juce_add_binary_data(${target} SOURCES ${sources})

    # JUCE's generator only watches its list of inputs; it must also run when their content changes.
    add_custom_command(OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_${target}/JuceLibraryCode/BinaryData1.cpp"
        APPEND DEPENDS ${sources})
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()
