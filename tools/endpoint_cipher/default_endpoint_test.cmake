# Runs endpoint_cipher both ways with the build's key and checks it against the built-in
# endpoint. The key travels in a file, as it should in use.
set(key_file ${WORK}/test-key.txt)
file(READ ${WORK}/../../generated/app/config_endpoint.cpp header)
string(REGEX MATCH "kConfigEndpointText\\[\\] = \"([0-9A-Fa-f]*)\"" _ "${header}")
set(endpoint ${CMAKE_MATCH_1})
string(REGEX MATCH "kConfigEndpointKey\\[\\] = \"([A-Z0-9,]*)\"" _ "${header}")
file(WRITE ${key_file} "${CMAKE_MATCH_1}\n")

execute_process(COMMAND ${TOOL} --key-file ${key_file} "127.0.0.1|${PORT}"
  OUTPUT_VARIABLE made OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
execute_process(COMMAND ${TOOL} --key-file ${key_file} --decipher ${endpoint}
  OUTPUT_VARIABLE plain OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${TOOL} --key-file ${key_file} "127.0.0.1|0" RESULT_VARIABLE bad_rc OUTPUT_QUIET ERROR_QUIET)
file(REMOVE ${key_file})

if(NOT rc EQUAL 0 OR NOT made STREQUAL endpoint)
  message(FATAL_ERROR "enciphering 127.0.0.1|${PORT} gave '${made}' (exit ${rc}), not the built-in endpoint")
endif()
if(NOT plain STREQUAL "127.0.0.1|${PORT}")
  message(FATAL_ERROR "deciphering the built-in endpoint gave '${plain}'")
endif()
if(bad_rc EQUAL 0)
  message(FATAL_ERROR "port 0 was accepted")
endif()
