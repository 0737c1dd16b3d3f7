# Build settings a packager may change.
# The configuration server's endpoint, RC4-enciphered "host|port" as hex text, and its key.
set(DIFFHAWK_CONFIG_ENDPOINT "" CACHE STRING "Enciphered configuration-server endpoint (hex text)")
set(DIFFHAWK_CONFIG_KEY "" CACHE STRING "RC4 key of the configuration-server endpoint")
