# The product-independent processor pieces of the tape plug-ins, compiled into each one's core.
set(TAPE_PROCESSOR_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/DeckParameters.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EasyMacro.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PresetSelection.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RandomDraws.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TapeParameterLayout.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TapePresetFiles.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TapeProcessor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ValueTexts.cpp)
