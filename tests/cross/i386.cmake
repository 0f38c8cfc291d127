# i386 on an amd64 machine: the multilib compiler, and the programs run as
# they are. The kernel's asm/ headers serve both widths; gcc-multilib would
# link them into /usr/include, but it cannot be installed beside the armhf
# cross compiler, so a link in the build directory stands in for it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(kernel_headers ${CMAKE_BINARY_DIR}/kernel-headers)
file(MAKE_DIRECTORY ${kernel_headers})
file(CREATE_LINK /usr/include/x86_64-linux-gnu/asm ${kernel_headers}/asm SYMBOLIC)
set(CMAKE_C_FLAGS_INIT "-m32 -idirafter ${kernel_headers}")
set(CMAKE_CXX_FLAGS_INIT "-m32 -idirafter ${kernel_headers}")
