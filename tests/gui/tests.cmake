# Widgets without a desktop.
set(QZ_TEST_PROPERTIES_gui ENVIRONMENT QT_QPA_PLATFORM=offscreen)

# The README's picture: the real program under a virtual X server, grabbed from the screen.
add_executable(gui_grab_screen ${CMAKE_CURRENT_SOURCE_DIR}/gui/screenshot/GrabScreen.cpp)
target_link_libraries(gui_grab_screen PRIVATE Qt6::Gui)
find_program(QZ_XVFB_RUN xvfb-run)
# The picture is taken of the Linux program; the script runs host programs only.
if(QZ_XVFB_RUN AND NOT WIN32)
    add_test(NAME gui.Screenshot
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/gui/screenshot/make_screenshot.sh
                $<TARGET_FILE:qzwebserver> $<TARGET_FILE:gui_grab_screen>
                ${CMAKE_CURRENT_BINARY_DIR}/screenshot.png)
    set_tests_properties(gui.Screenshot PROPERTIES LABELS gui TIMEOUT 120)
endif()
