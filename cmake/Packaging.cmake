# Packages of the two programs, made by `cmake --build <build> --target package` (CPack).
#   Linux: qzwebserver_<version>_<arch>.deb: the programs in /usr/bin, the systemd unit, the
#          desktop entry with the program's icon, the starter Velkor.INI that the maintainer
#          scripts copy to /var/lib/qzwebserver, the README, the licence and the changelog. Its
#          dependencies are worked out from the programs (dpkg-shlibdeps, from dpkg-dev).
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

include(CPack)
