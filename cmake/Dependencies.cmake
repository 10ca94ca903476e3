# Every library the hub links, found once for all targets.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(nlohmann_json 3 REQUIRED)

pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0 gobject-2.0 gio-2.0 gio-unix-2.0)
pkg_check_modules(JSONC REQUIRED IMPORTED_TARGET json-c)
pkg_check_modules(GLOG REQUIRED IMPORTED_TARGET libglog)
pkg_check_modules(INIH REQUIRED IMPORTED_TARGET inih)
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
pkg_check_modules(SQLITE REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(READLINE REQUIRED IMPORTED_TARGET readline)

find_program(GDBUS_CODEGEN gdbus-codegen REQUIRED)
find_program(DBUS_DAEMON dbus-daemon REQUIRED)

# Heavy libraries: link them only from the programs that need them.
find_package(cpprestsdk CONFIG QUIET)
find_package(XercesC QUIET)
find_package(civetweb CONFIG QUIET)

# The tests' libraries only for a build with its tests: a board builds the
# programs alone (-DBUILD_TESTING=OFF).
option(BUILD_TESTING "Build the tests" ON)
if(BUILD_TESTING)
  find_package(GTest REQUIRED)
  find_package(benchmark QUIET)
endif()
