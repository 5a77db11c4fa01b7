# The Debian package: written once by the first case, then looked at, unpacked and installed into
# scratch roots by the others (tests/packaging/deb.sh). Only for a build without sanitizers: the
# package is the product of a plain build.
set(QZ_DEB_SCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/packaging/deb.sh)
foreach(step build contents unpacked unit scripts lintian)
    add_test(NAME packaging.${step}
             COMMAND bash ${QZ_DEB_SCRIPT} ${step} ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR}
                     ${PROJECT_VERSION})
    set_tests_properties(packaging.${step} PROPERTIES LABELS packaging TIMEOUT 300
                         SKIP_RETURN_CODE 77)
    if(step STREQUAL "build")
        # Installs the build tree as app.Install does: one at a time.
        set_tests_properties(packaging.${step} PROPERTIES FIXTURES_SETUP qz_package
                             RESOURCE_LOCK qz_install)
    else()
        set_tests_properties(packaging.${step} PROPERTIES FIXTURES_REQUIRED qz_package)
    endif()
endforeach()
