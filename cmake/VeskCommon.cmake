# The common library: runtime utilities, socket classes, the central-service
# client with its stores, the shared records and the keep-alive class.
# Every program links it.
file(GLOB_RECURSE VESK_COMMON_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/common/*.cpp
  ${CMAKE_SOURCE_DIR}/http/socket/*.cpp
  ${CMAKE_SOURCE_DIR}/central/*.cpp
  ${CMAKE_SOURCE_DIR}/records/*.cpp)

add_library(vesk_common STATIC ${VESK_COMMON_SOURCES})
target_include_directories(vesk_common PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(vesk_common PUBLIC
  PkgConfig::GLIB PkgConfig::JSONC PkgConfig::GLOG PkgConfig::INIH
  PkgConfig::SYSTEMD PkgConfig::UUID nlohmann_json::nlohmann_json
  OpenSSL::SSL OpenSSL::Crypto Threads::Threads)
# The generated client of the central service (platform/hubbus).
target_link_libraries(vesk_common PUBLIC hubbus)

# The account that builds, shown in the daemons' build banner.
execute_process(COMMAND id -un OUTPUT_VARIABLE VESK_BUILD_USER
  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
set_source_files_properties(${CMAKE_SOURCE_DIR}/common/DaemonMain.cpp PROPERTIES
  COMPILE_DEFINITIONS "VESK_BUILD_USER=\"${VESK_BUILD_USER}\"")
