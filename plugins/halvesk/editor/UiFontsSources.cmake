# The editor pieces other deliverables compile from Halvesk's folder, each into its own module (see the
# headers for what a deliverable provides): the Lato faces with uiFont, and the manual's save chooser.
set(UI_FONTS_SOURCES ${CMAKE_CURRENT_LIST_DIR}/UiFonts.cpp)
set(MANUAL_CHOOSER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/ManualChooser.cpp)
