# The db cases run against four real engines. PostgreSQL and the T-SQL server are throw-away
# servers that CTest fixtures start before them and remove after them; a case that finds
# PostgreSQL missing fails, the T-SQL cases skip where this machine has no T-SQL server.
target_link_libraries(${target} PRIVATE asio)

add_test(NAME db_postgres_start COMMAND sh ${QZ_PG_FIXTURE_SCRIPT} start ${QZ_PG_STATE_FILE})
add_test(NAME db_postgres_stop COMMAND sh ${QZ_PG_FIXTURE_SCRIPT} stop ${QZ_PG_STATE_FILE})
set_tests_properties(db_postgres_start PROPERTIES FIXTURES_SETUP qz_servers TIMEOUT 180
    LABELS db)
set_tests_properties(db_postgres_stop PROPERTIES FIXTURES_CLEANUP qz_servers TIMEOUT 120
    LABELS db)

# One fixture for both servers (PostgreSQL here, the T-SQL server in tests/), and one lock for
# every db case: the lost-link cases stop a shared server for a moment.
set(QZ_TEST_PROPERTIES_db FIXTURES_REQUIRED qz_servers RESOURCE_LOCK qz_servers)

# The demo database generator: its rows read through this layer, its pictures checked with zlib.
find_package(ZLIB REQUIRED)
target_link_libraries(${target} PRIVATE qz_demo ZLIB::ZLIB)
