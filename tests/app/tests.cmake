add_dependencies(${target} qzwebserver)
target_compile_definitions(${target} PRIVATE QZ_SERVER_BINARY="$<TARGET_FILE:qzwebserver>")

# The installed layout: cmake --install into a fresh prefix, then the program runs from there.
# (On Windows the zip package is that layout; tools/windows-package-check.sh runs it.)
if(NOT WIN32)
    add_test(NAME app.Install
        COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/app/install.sh ${CMAKE_COMMAND} ${PROJECT_BINARY_DIR}
                ${PROJECT_VERSION})
    set_tests_properties(app.Install PROPERTIES LABELS app TIMEOUT 120 RESOURCE_LOCK qz_install)
endif()

# qzdemo and the folder it writes, served by the program.
add_dependencies(${target} qzdemo)
target_compile_definitions(${target} PRIVATE QZ_DEMO_BINARY="$<TARGET_FILE:qzdemo>")
