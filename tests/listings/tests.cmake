# The listing cases run against the same engines as the db cases and share their throw-away
# servers: the fixture tests start them before these cases and stop them after.
# The headless program, run under several regional settings.
add_dependencies(${target} qzwebserver)
target_compile_definitions(${target} PRIVATE QZ_SERVER_BINARY="$<TARGET_FILE:qzwebserver>")

# One lock with the db cases: the outage cases stop a shared server for a moment.
set(QZ_TEST_PROPERTIES_listings FIXTURES_REQUIRED qz_servers RESOURCE_LOCK qz_servers)

# The tables of exact replies of every ODBC engine once more under Turkish regional settings, whose
# case rules pair I with dotless i: the replies must not change (the separator is set by the cases).
# A POSIX hazard of the C library and unixODBC: a Windows program takes no locale from LC_ALL, and
# under Wine the variable would only break the host's unixODBC inside the Wine process, which no
# Windows machine has.
if(NOT WIN32)
gtest_discover_tests(${target}
    TEST_PREFIX "tr_TR:"
    TEST_LIST ${target}_TURKISH
    TEST_FILTER "*Listing*/SqliteOdbc:*Listing*/Postgres:*Listing*/Tsql:*Lookup*/SqliteOdbc:*Lookup*/Postgres:*Lookup*/Tsql"
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 LABELS listings ENVIRONMENT "LC_ALL=tr_TR.UTF-8"
        ${QZ_TEST_PROPERTIES_listings})
endif()
