target_compile_definitions(${target} PRIVATE QZ_TEST_VENDOR_ADDRESS="${QZ_VENDOR_ADDRESS}")
