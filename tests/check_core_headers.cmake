# The interpreter's core (datafiles/, narrator/) builds for a target with no
# operating system of its own: it includes no system header and nothing of
# platform/. Outside platform/, no production code reaches the system by
# itself: no file system library, no calendar clock, no writing to a
# standard stream but through the program's context.
file(GLOB_RECURSE core ${SOURCE_DIR}/datafiles/*.h ${SOURCE_DIR}/datafiles/*.cpp
     ${SOURCE_DIR}/narrator/*.h ${SOURCE_DIR}/narrator/*.cpp)
set(system_headers unistd.h fcntl.h sys/ signal.h csignal windows.h io.h poll.h termios.h dirent.h ctime chrono
    filesystem cstdio)
foreach(source ${core})
  file(STRINGS ${source} includes REGEX "^#include [<\"]")
  foreach(line ${includes})
    foreach(header ${system_headers})
      string(FIND "${line}" "<${header}" at)
      if(NOT at EQUAL -1)
        message(FATAL_ERROR "${source} includes a system header: ${line}")
      endif()
    endforeach()
    string(FIND "${line}" "\"platform/" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${source} includes a platform header: ${line}")
    endif()
  endforeach()
endforeach()

set(outside)
foreach(folder datafiles narrator console common story checker explorer playtest bookmark programs tools web editor
               renumber)
  file(GLOB_RECURSE found ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  list(APPEND outside ${found})
endforeach()
set(forbidden "std::filesystem" "std::time(" "localtime" "std::chrono" "printf(\"" "std::printf(" "fwrite(" "fputs(" "stdout"
    "stderr" "std::cout" "std::cerr")
foreach(source ${outside})
  file(READ ${source} text)
  foreach(word ${forbidden})
    string(FIND "${text}" "${word}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${source} reaches the system outside platform/: ${word}")
    endif()
  endforeach()
endforeach()
