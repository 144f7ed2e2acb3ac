# Third-party libraries, all found through pkg-config (Debian 12 packages; scripts/setup-deps installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
pkg_check_modules(OPUSFILE REQUIRED IMPORTED_TARGET opusfile)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
pkg_check_modules(SPEEXDSP REQUIRED IMPORTED_TARGET speexdsp)
pkg_check_modules(FLUIDSYNTH REQUIRED IMPORTED_TARGET fluidsynth)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
# JSON: the state dump of headless runs, and the tests' game builder and dump tools.
find_package(nlohmann_json 3.10 REQUIRED)

add_library(tarn_platform_deps INTERFACE)
add_library(tarn::platform_deps ALIAS tarn_platform_deps)
target_link_libraries(tarn_platform_deps INTERFACE
    PkgConfig::SDL2 PkgConfig::EPOXY PkgConfig::EGL PkgConfig::PNG PkgConfig::JPEG PkgConfig::TIFF
    PkgConfig::FREETYPE PkgConfig::FONTCONFIG PkgConfig::VORBISFILE PkgConfig::OPUSFILE PkgConfig::SNDFILE
    PkgConfig::MPG123 PkgConfig::SPEEXDSP PkgConfig::FLUIDSYNTH PkgConfig::ZLIB PkgConfig::MINIZIP PkgConfig::CURL
    Threads::Threads)
