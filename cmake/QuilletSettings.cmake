# Deployment settings. These are build-time defaults only: the hosts override them at start
# (environment variables QUILLET_*), so tests point the game at a devserver on a free port.
# They are never literals in the source and the game never logs them.

set(QUILLET_WEB_API "http://127.0.0.1:8480" CACHE STRING "Base URL of the web API")
set(QUILLET_MATCH_SERVER "127.0.0.1:3333" CACHE STRING "Match server host:port")
set(QUILLET_REQUEST_KEY "Qk7mW2xR9pLs4vTd" CACHE STRING "Request key: 16 ASCII characters")
set(QUILLET_REQUEST_IV "3a91c5e07b28f46d19e0a7b35c62d8f4" CACHE STRING "Request IV: 32 hexadecimal digits")
set(QUILLET_STORE_URL "https://store.example.invalid/quillet" CACHE STRING "Store page opened by the rating and update popups")
set(QUILLET_HOST_CLASS "com/quillet/game/AppActivity" CACHE STRING "Java class of the host activity (slashes)")

string(LENGTH "${QUILLET_REQUEST_KEY}" _key_len)
if(NOT _key_len EQUAL 16)
  message(FATAL_ERROR "QUILLET_REQUEST_KEY must be 16 ASCII characters")
endif()
if(NOT QUILLET_REQUEST_IV MATCHES "^[0-9A-Fa-f]+$")
  message(FATAL_ERROR "QUILLET_REQUEST_IV must be 32 hexadecimal digits")
endif()
string(LENGTH "${QUILLET_REQUEST_IV}" _iv_len)
if(NOT _iv_len EQUAL 32)
  message(FATAL_ERROR "QUILLET_REQUEST_IV must be 32 hexadecimal digits")
endif()

set(QUILLET_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/BuildSettings.h.in" "${QUILLET_GENERATED_DIR}/quillet/BuildSettings.h" @ONLY)
