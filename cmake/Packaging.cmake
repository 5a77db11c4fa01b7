# Packages of the two programs, made by `cmake --build <build> --target package` (CPack).
#   Linux: qzwebserver_<version>_<arch>.deb: the programs in /usr/bin, the systemd unit, the
#          desktop entry with the program's icon, the starter Velkor.INI that the maintainer
#          scripts copy to /var/lib/qzwebserver, the README, the licence and the changelog. Its
#          dependencies are worked out from the programs (dpkg-shlibdeps, from dpkg-dev).
#   Windows: qzwebserver-<version>-win64.zip, everything in one folder: the programs, the Qt and
#          MinGW runtime DLLs they load, Qt's platform, style and TLS plugins, README-Windows.txt.
# Other systems add their generator here.

set(CPACK_PACKAGE_NAME qzwebserver)
set(CPACK_PACKAGE_VENDOR "${QZ_VENDOR_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "HTTP data service beside the ERP: stock cards, customer accounts, sales people")

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(QZ_PACKAGE_MAINTAINER "${QZ_VENDOR_NAME} <packages@example.com>" CACHE STRING
        "Maintainer field of the Debian package: name <address>")
    set(packaging ${PROJECT_SOURCE_DIR}/packaging)
    set(generated ${PROJECT_BINARY_DIR}/packaging)

    # The starter settings in the ERP's own form, and the changelog as Debian keeps it.
    add_custom_command(OUTPUT ${generated}/Velkor.INI
        COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
        COMMAND ${CMAKE_COMMAND} -DMODE=windows1254 -DIN=${packaging}/Velkor.INI
                -DOUT=${generated}/Velkor.INI -P ${PROJECT_SOURCE_DIR}/cmake/TextFile.cmake
        DEPENDS ${packaging}/Velkor.INI ${PROJECT_SOURCE_DIR}/cmake/TextFile.cmake VERBATIM)
    add_custom_command(OUTPUT ${generated}/changelog.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
        COMMAND ${CMAKE_COMMAND} -DMODE=gzip -DIN=${packaging}/changelog
                -DOUT=${generated}/changelog.gz -P ${PROJECT_SOURCE_DIR}/cmake/TextFile.cmake
        DEPENDS ${packaging}/changelog ${PROJECT_SOURCE_DIR}/cmake/TextFile.cmake VERBATIM)
    add_custom_target(qz_package_files ALL
                      DEPENDS ${generated}/Velkor.INI ${generated}/changelog.gz)

    install(TARGETS qzwebserver qzdemo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    # Relative to the prefix: /usr/lib/systemd/system in the package, never outside a prefix
    # given to `cmake --install`.
    install(FILES ${packaging}/qzwebserver.service DESTINATION lib/systemd/system)
    install(FILES ${packaging}/qzwebserver.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    foreach(size 16 32 48 256)
        install(FILES ${PROJECT_SOURCE_DIR}/app/gui/icons/qzwebserver-${size}.png
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
                RENAME qzwebserver.png)
    endforeach()
    install(FILES ${generated}/Velkor.INI DESTINATION ${CMAKE_INSTALL_DATADIR}/qzwebserver)
    install(FILES ${PROJECT_SOURCE_DIR}/README.md ${generated}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DOCDIR})
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR}
            RENAME copyright)

    set(CPACK_GENERATOR DEB)
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    set(CPACK_STRIP_FILES ON)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QZ_PACKAGE_MAINTAINER}")
    set(CPACK_DEBIAN_PACKAGE_SECTION net)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QZ_VENDOR_ADDRESS}")
    set(CPACK_PACKAGE_DESCRIPTION
        "A small HTTP service beside a Turkish-language ERP whose data lives in SQL\n"
        "Server. Mobile and web front ends send it a search term and get JSON back:\n"
        "stock cards with prices, quantities and pictures, customer accounts with\n"
        "balances, a sales representative's code and password. It runs with a small\n"
        "window, or headless as the systemd service qzwebserver in /var/lib/qzwebserver.")
    string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    # useradd and userdel for the maintainer scripts; the libraries come from dpkg-shlibdeps.
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "passwd")
    # FreeTDS is the SQL Server driver Debian has.
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "tdsodbc")
    set(CPACK_DEBIAN_PACKAGE_SUGGESTS "odbc-postgresql")
    set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
        ${packaging}/debian/postinst ${packaging}/debian/prerm ${packaging}/debian/postrm)
    set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()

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
    install(TARGETS qzwebserver qzdemo RUNTIME DESTINATION .)
    install(FILES ${runtime_dlls} DESTINATION .)
    foreach(plugin ${plugins})
        get_filename_component(folder "${plugin}" DIRECTORY)
        install(FILES "${QZ_QT_WINDOWS_DIR}/plugins/${plugin}.dll" DESTINATION "${folder}")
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
    install(FILES "${PROJECT_SOURCE_DIR}/packaging/README-Windows.txt" DESTINATION .)
    # The DLLs come with their symbols; the package does without them.
    install(CODE "
        file(GLOB_RECURSE binaries \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/*.dll\"
                                   \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/*.exe\")
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \${binaries}
                        COMMAND_ERROR_IS_FATAL ANY)")

    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME "qzwebserver-${PROJECT_VERSION}-win64")
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()

include(CPack)
