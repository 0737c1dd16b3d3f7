# Compile and link settings as INTERFACE targets: a target links the ones it needs, and no
# setting applies to a whole directory.

add_library(diffhawk_warnings INTERFACE)
target_compile_options(diffhawk_warnings INTERFACE -Wall -Wextra)

# Texts are GBK (code page 936) bytes: the sources are UTF-8, the literals come out as GBK.
# GB18030 is GBK's superset with the same bytes for every GBK character; plain GBK cannot
# compile the C++20 <chrono> header, whose "\u00b5s" has no GBK form.
add_library(diffhawk_gbk_literals INTERFACE)
target_compile_options(diffhawk_gbk_literals INTERFACE -finput-charset=UTF-8 -fexec-charset=GB18030)

# The Windows API as every Windows source of this project sees it; nothing in the native tree.
add_library(diffhawk_win32 INTERFACE)
# One self-contained .exe: no runtime DLLs beside it. Nothing in the native tree.
add_library(diffhawk_static INTERFACE)
if(DIFFHAWK_WINDOWS)
  target_compile_definitions(diffhawk_win32 INTERFACE
    UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
  target_link_options(diffhawk_static INTERFACE -static -static-libgcc -static-libstdc++)
endif()

option(DIFFHAWK_SANITIZE "Build the native tree with AddressSanitizer and UBSan" OFF)
add_library(diffhawk_sanitizers INTERFACE)
if(DIFFHAWK_SANITIZE AND NOT DIFFHAWK_WINDOWS)
  target_compile_options(diffhawk_sanitizers INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(diffhawk_sanitizers INTERFACE -fsanitize=address,undefined)
endif()
