# Build-time conversions of the text files the package carries, run as
#   cmake -DMODE=windows1254|gzip -DIN=<file> -DOUT=<file> -P TextFile.cmake
#   windows1254: a UTF-8 text with LF line ends becomes Windows-1254 with CR LF, as the ERP's
#                Windows programs write their settings files (iconv does the code page).
#   gzip:        compressed as Debian wants its changelogs: best compression, no name or time
#                inside, so that the same text gives the same bytes.
if(MODE STREQUAL "windows1254")
    file(READ "${IN}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE "${OUT}.crlf" "${text}")
    execute_process(COMMAND iconv -f UTF-8 -t WINDOWS-1254 "${OUT}.crlf"
                    OUTPUT_FILE "${OUT}" RESULT_VARIABLE failed)
    file(REMOVE "${OUT}.crlf")
elseif(MODE STREQUAL "gzip")
    execute_process(COMMAND gzip -9 -n -c "${IN}" OUTPUT_FILE "${OUT}" RESULT_VARIABLE failed)
else()
    message(FATAL_ERROR "TextFile.cmake: MODE must be windows1254 or gzip, not \"${MODE}\"")
endif()
if(failed)
    file(REMOVE "${OUT}")
    message(FATAL_ERROR "TextFile.cmake: ${MODE} of ${IN} failed: ${failed}")
endif()
