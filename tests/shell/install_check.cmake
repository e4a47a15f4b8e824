# Installs the built client into a fresh prefix and checks what a desktop expects to
# find there: the program, its launcher entry and its mark in the icon theme, and
# nothing else (the stand-in server and the tests are build-tree programs). It takes
# the program as built: nothing is rebuilt.
#
#   cmake -DBUILD_DIR=build/debug -DPREFIX=/tmp/p -DVERSION=2.0.0 -P install_check.cmake

cmake_minimum_required(VERSION 3.25)

foreach(var BUILD_DIR PREFIX VERSION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "install_check: ${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}" --component zorvel
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (is the zorvel program built?):\n${out}${err}")
endif()

set(failures "")
macro(fail text)
  string(APPEND failures "  ${text}\n")
endmacro()

# Exactly these files.
set(sizes 16 24 32 48 64 128 256 512)
set(expected bin/zorvel share/applications/zorvel.desktop share/icons/hicolor/scalable/apps/zorvel.svg)
foreach(size IN LISTS sizes)
  list(APPEND expected share/icons/hicolor/${size}x${size}/apps/zorvel.png)
endforeach()
file(GLOB_RECURSE installed RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT installed)
list(SORT expected)
if(NOT installed STREQUAL expected)
  fail("installed files:\n    ${installed}\n  expected:\n    ${expected}")
endif()

# The program runs and tells its version, without a display.
execute_process(COMMAND "${PREFIX}/bin/zorvel" --version RESULT_VARIABLE status OUTPUT_VARIABLE version_text
                ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT version_text MATCHES "^zorvel ${VERSION}\nQt [0-9.]+")
  fail("zorvel --version gave (${status}): ${version_text}${err}")
endif()

# The launcher entry.
file(STRINGS "${PREFIX}/share/applications/zorvel.desktop" entry)
foreach(line "[Desktop Entry]" "Type=Application" "Name=Zorvel" "Exec=zorvel" "Icon=zorvel" "Terminal=false"
             "StartupWMClass=zorvel")
  if(NOT line IN_LIST entry)
    fail("zorvel.desktop lacks \"${line}\"")
  endif()
endforeach()
set(categories "")
set(comment "")
foreach(line IN LISTS entry)
  if(line MATCHES "^Categories=(.*)$")
    set(categories "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^Comment=(.+)$")
    set(comment "${CMAKE_MATCH_1}")
  endif()
endforeach()
foreach(category Office MedicalSoftware)
  if(NOT categories MATCHES "(^|;)${category};")
    fail("zorvel.desktop's Categories (${categories}) lack ${category}")
  endif()
endforeach()
if(NOT comment MATCHES "laboratoriya")
  fail("zorvel.desktop's Comment is not the Uzbek one: ${comment}")
endif()

# The icons: an SVG, and PNGs whose pictures are the size their folder says.
file(READ "${PREFIX}/share/icons/hicolor/scalable/apps/zorvel.svg" svg LIMIT 400)
if(NOT svg MATCHES "<svg")
  fail("zorvel.svg is not an SVG")
endif()
foreach(size IN LISTS sizes)
  set(png "${PREFIX}/share/icons/hicolor/${size}x${size}/apps/zorvel.png")
  if(NOT EXISTS "${png}")
    continue()
  endif()
  file(READ "${png}" head LIMIT 24 HEX)
  string(SUBSTRING "${head}" 0 16 signature)
  string(SUBSTRING "${head}" 32 16 dimensions) # IHDR: width and height, 4 bytes each
  string(SUBSTRING "${dimensions}" 0 8 wide)
  string(SUBSTRING "${dimensions}" 8 8 high)
  math(EXPR w "0x${wide}")
  math(EXPR h "0x${high}")
  if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT w EQUAL size OR NOT h EQUAL size)
    fail("${size}x${size}/apps/zorvel.png is a ${w}x${h} picture (signature ${signature})")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "install check failed:\n${failures}")
endif()
message(STATUS "installed into ${PREFIX}: ${installed}")
