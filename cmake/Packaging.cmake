# Packages of the two programs, made by `cmake --build <build> --target package` (CPack).
#   Windows: qzwebserver-<version>-win64.zip, everything in one folder: the programs, the Qt and
#            MinGW runtime DLLs they load, Qt's platform, style and TLS plugins, README-Windows.txt.
# Other systems add their generator here.

set(CPACK_PACKAGE_NAME qzwebserver)
set(CPACK_PACKAGE_VENDOR "${QZ_VENDOR_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "HTTP data service beside the ERP: stock cards, customer accounts, sales representatives")

if(WIN32)
    # What the programs load at run time besides Windows itself.
    set(runtime_dlls)
    foreach(module Core Gui Widgets Network)
        list(APPEND runtime_dlls "${QZ_QT_WINDOWS_DIR}/bin/Qt6${module}.dll")
    endforeach()
    foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
        find_file(QZ_RUNTIME_${dll} ${dll} PATHS ${QZ_MINGW_RUNTIME_DIRS} NO_DEFAULT_PATH
                  NO_CMAKE_FIND_ROOT_PATH REQUIRED)
        list(APPEND runtime_dlls "${QZ_RUNTIME_${dll}}")
    endforeach()
    set(plugins platforms/qwindows styles/qwindowsvistastyle tls/qschannelbackend)

    # A zip unpacks into one folder that runs as it is: Windows finds DLLs beside the program,
    # Qt finds its plugins in the program's folder.
    install(TARGETS qzwebserver qzdemo RUNTIME DESTINATION . COMPONENT programs)
    install(FILES ${runtime_dlls} DESTINATION . COMPONENT programs)
    foreach(plugin ${plugins})
        get_filename_component(folder "${plugin}" DIRECTORY)
        install(FILES "${QZ_QT_WINDOWS_DIR}/plugins/${plugin}.dll" DESTINATION "${folder}"
                COMPONENT programs)
    endforeach()

    # The build folder's programs get the same company, so that they run without WINEPATH too:
    # the Service Control Manager starts a service with an environment of its own. Qt then takes
    # its plugins from there alone, so the window's tests need their offscreen platform there.
    set(copies)
    foreach(file ${runtime_dlls})
        get_filename_component(name "${file}" NAME)
        list(APPEND copies "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${name}")
        add_custom_command(OUTPUT "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${name}"
                           COMMAND ${CMAKE_COMMAND} -E copy "${file}" "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/"
                           DEPENDS "${file}" VERBATIM)
    endforeach()
    foreach(plugin ${plugins} platforms/qoffscreen)
        set(to "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${plugin}.dll")
        list(APPEND copies "${to}")
        add_custom_command(OUTPUT "${to}"
                           COMMAND ${CMAKE_COMMAND} -E copy "${QZ_QT_WINDOWS_DIR}/plugins/${plugin}.dll" "${to}"
                           DEPENDS "${QZ_QT_WINDOWS_DIR}/plugins/${plugin}.dll" VERBATIM)
    endforeach()
    add_custom_target(qz_windows_runtime ALL DEPENDS ${copies})
    add_dependencies(qzwebserver qz_windows_runtime)
    install(FILES "${PROJECT_SOURCE_DIR}/packaging/README-Windows.txt" DESTINATION .
            COMPONENT programs)
    # The DLLs come with their symbols; the package does without them.
    install(CODE "
        file(GLOB_RECURSE binaries \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/*.dll\"
                                   \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/*.exe\")
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \${binaries}
                        COMMAND_ERROR_IS_FATAL ANY)"
        COMPONENT programs)

    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME "qzwebserver-${PROJECT_VERSION}-win64")
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
    set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
endif()

include(CPack)
