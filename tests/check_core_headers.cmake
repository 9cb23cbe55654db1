# The interpreter's core (datafiles/, narrator/) builds for a target with no
# operating system of its own: it includes no system header. Everything that
# touches the system is in platform/.
file(GLOB_RECURSE sources ${SOURCE_DIR}/datafiles/*.h ${SOURCE_DIR}/datafiles/*.cpp
     ${SOURCE_DIR}/narrator/*.h ${SOURCE_DIR}/narrator/*.cpp)
set(system_headers unistd.h fcntl.h sys/ signal.h csignal windows.h io.h poll.h termios.h dirent.h)
foreach(source ${sources})
  file(STRINGS ${source} includes REGEX "^#include <")
  foreach(line ${includes})
    foreach(header ${system_headers})
      string(FIND "${line}" "<${header}" at)
      if(NOT at EQUAL -1)
        message(FATAL_ERROR "${source} includes a system header: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()
