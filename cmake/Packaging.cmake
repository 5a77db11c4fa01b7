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
    # A zip unpacks into one folder that runs as it is: Windows finds DLLs beside the program,
    # Qt finds its plugins in the program's folder.
    install(TARGETS qzwebserver qzdemo RUNTIME DESTINATION . COMPONENT programs)
    foreach(module Core Gui Widgets Network)
        install(FILES "${QZ_QT_WINDOWS_DIR}/bin/Qt6${module}.dll" DESTINATION . COMPONENT programs)
    endforeach()
    foreach(plugin platforms/qwindows styles/qwindowsvistastyle tls/qschannelbackend)
        get_filename_component(folder "${plugin}" DIRECTORY)
        install(FILES "${QZ_QT_WINDOWS_DIR}/plugins/${plugin}.dll" DESTINATION "${folder}"
                COMPONENT programs)
    endforeach()
    foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
        find_file(QZ_RUNTIME_${dll} ${dll} PATHS ${QZ_MINGW_RUNTIME_DIRS} NO_DEFAULT_PATH
                  NO_CMAKE_FIND_ROOT_PATH REQUIRED)
        install(FILES "${QZ_RUNTIME_${dll}}" DESTINATION . COMPONENT programs)
    endforeach()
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
