# Installs the build into PREFIX and checks that every program and its
# manual page (section 1) are there.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(program narratore statdefs statlist azzera castedit castlist visitreset componi verifica autogioco
                segnalibro esplora)
  if(NOT EXISTS ${PREFIX}/bin/${program})
    message(FATAL_ERROR "missing ${PREFIX}/bin/${program}")
  endif()
  file(GLOB page ${PREFIX}/share/man/man1/${program}.1)
  if(NOT page)
    message(FATAL_ERROR "missing the manual page ${program}.1")
  endif()
  file(READ ${PREFIX}/share/man/man1/${program}.1 text)
  if(NOT text MATCHES "^\\.TH ")
    message(FATAL_ERROR "${program}.1 does not start with .TH")
  endif()
endforeach()
