# Build settings a packager may change.
# The configuration server's endpoint, RC4-enciphered "host|port" as hex text, and its key.
# The defaults point at the reference server (tools/config_server) on this machine;
# for another server scripts/package makes the endpoint text with tools/endpoint_cipher.
set(DIFFHAWK_DEFAULT_CONFIG_PORT 36099)
set(DIFFHAWK_DEFAULT_CONFIG_ENDPOINT "F09F1928819FCB915FBEE2B2A6EF94CC01AFFAFC")
set(DIFFHAWK_DEFAULT_CONFIG_KEY
  "WL6I0UGK3WDCYX9VX1XH8WXN2PNCZIJIUQMQU6A,YQK3XPZVCHORJU9EOW2VOWYV8BVOVGTYK3L5WMG1MPCEJPGT7R4UZW5KVUYY0XR5O1EE62W")
set(DIFFHAWK_CONFIG_ENDPOINT "${DIFFHAWK_DEFAULT_CONFIG_ENDPOINT}" CACHE STRING
  "Enciphered configuration-server endpoint (hex text)")
set(DIFFHAWK_CONFIG_KEY "${DIFFHAWK_DEFAULT_CONFIG_KEY}" CACHE STRING
  "RC4 key of the configuration-server endpoint")
# An empty value (a tree configured before the defaults existed) means the default.
foreach(setting ENDPOINT KEY)
  if(DIFFHAWK_CONFIG_${setting} STREQUAL "")
    set_property(CACHE DIFFHAWK_CONFIG_${setting} PROPERTY VALUE "${DIFFHAWK_DEFAULT_CONFIG_${setting}}")
    set(DIFFHAWK_CONFIG_${setting} "${DIFFHAWK_DEFAULT_CONFIG_${setting}}")
  endif()
endforeach()
# A key is a secret: keep it out of cmake-gui's plain list.
mark_as_advanced(DIFFHAWK_CONFIG_KEY)

# The program takes both as C string literals, so hold them to their fixed forms.
if(NOT DIFFHAWK_CONFIG_ENDPOINT MATCHES "^([0-9A-Fa-f][0-9A-Fa-f])+$")
  message(FATAL_ERROR "DIFFHAWK_CONFIG_ENDPOINT must be hex text, two digits per byte")
endif()
string(LENGTH "${DIFFHAWK_CONFIG_KEY}" key_length)
string(REGEX REPLACE "[^,]" "" key_commas "${DIFFHAWK_CONFIG_KEY}")
if(NOT DIFFHAWK_CONFIG_KEY MATCHES "^[A-Z0-9,]+$" OR NOT key_length EQUAL 111 OR NOT key_commas STREQUAL ",")
  # Never print the key itself.
  message(FATAL_ERROR "DIFFHAWK_CONFIG_KEY must be 111 characters: capital letters, digits and one comma")
endif()
if(DIFFHAWK_CONFIG_ENDPOINT STREQUAL DIFFHAWK_DEFAULT_CONFIG_ENDPOINT
   AND DIFFHAWK_CONFIG_KEY STREQUAL DIFFHAWK_DEFAULT_CONFIG_KEY)
  set(DIFFHAWK_CONFIG_IS_DEFAULT 1)
else()
  set(DIFFHAWK_CONFIG_IS_DEFAULT 0)
endif()
unset(key_length)
unset(key_commas)

# The code reads them from generated files rather than from -D options, so the key shows
# in no compile command line.
foreach(file config_endpoint.h config_endpoint.cpp)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${file}.in ${CMAKE_BINARY_DIR}/generated/app/${file} @ONLY)
endforeach()
set(DIFFHAWK_CONFIG_ENDPOINT_SOURCE ${CMAKE_BINARY_DIR}/generated/app/config_endpoint.cpp)
