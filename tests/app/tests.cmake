add_dependencies(${target} qzwebserver)
target_compile_definitions(${target} PRIVATE QZ_SERVER_BINARY="$<TARGET_FILE:qzwebserver>")
