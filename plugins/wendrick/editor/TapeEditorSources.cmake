# The window machinery of the tape plug-ins (header, preset bar and menu, settings menu, manual export),
# compiled into each one's core beside its own pages.
set(TAPE_EDITOR_SOURCES ${CMAKE_CURRENT_LIST_DIR}/TapeEditor.cpp)
