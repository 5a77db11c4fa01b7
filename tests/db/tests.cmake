# The db cases run against four real engines. PostgreSQL and the T-SQL server are throw-away
# servers that CTest fixtures start before them and remove after them; a case that finds
# PostgreSQL missing fails, the T-SQL cases skip where this machine has no T-SQL server.
set(QZ_PG_FIXTURE_SCRIPT ${PROJECT_SOURCE_DIR}/tests/support/PostgresFixture.sh)
set(QZ_PG_STATE_FILE ${CMAKE_CURRENT_BINARY_DIR}/db-postgres.env)
target_link_libraries(${target} PRIVATE SQLite::SQLite3 asio)
target_compile_definitions(${target} PRIVATE
    QZ_PG_FIXTURE_SCRIPT="${QZ_PG_FIXTURE_SCRIPT}"
    QZ_PG_STATE_FILE="${QZ_PG_STATE_FILE}")
target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/db)

add_test(NAME db_postgres_start COMMAND sh ${QZ_PG_FIXTURE_SCRIPT} start ${QZ_PG_STATE_FILE})
add_test(NAME db_postgres_stop COMMAND sh ${QZ_PG_FIXTURE_SCRIPT} stop ${QZ_PG_STATE_FILE})
set_tests_properties(db_postgres_start PROPERTIES FIXTURES_SETUP qz_servers TIMEOUT 180
    LABELS db)
set_tests_properties(db_postgres_stop PROPERTIES FIXTURES_CLEANUP qz_servers TIMEOUT 120
    LABELS db)

# One fixture for both servers (PostgreSQL here, the T-SQL server in tests/), and one lock for
# every db case: the lost-link cases stop a shared server for a moment.
set(QZ_TEST_PROPERTIES_db FIXTURES_REQUIRED qz_servers RESOURCE_LOCK qz_servers)

# The demo database generator, once the root builds it: its rows read through this layer.
if(TARGET qz_demo)
    find_package(ZLIB REQUIRED)
    target_link_libraries(${target} PRIVATE qz_demo ZLIB::ZLIB)
    target_compile_definitions(${target} PRIVATE QZ_HAVE_DEMO=1)
endif()
