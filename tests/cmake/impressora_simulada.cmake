# vornimpressora: a simulated printer of any family on a pseudo-terminal
# (tests/ferramentas/ImpressoraSimulada.cpp), which `make run` starts for the
# test window on a machine without a fiscal printer.
add_executable(vornimpressora ${CMAKE_CURRENT_SOURCE_DIR}/ferramentas/ImpressoraSimulada.cpp)
target_link_libraries(vornimpressora PRIVATE vornsim)
vorn_options(vornimpressora)
# Its own test runs the tool as make run does.
vorn_programa_de_teste(programa ferramentas/impressora_simulada_test.cpp)
if(programa)
  target_compile_definitions(${programa} PRIVATE
    VORN_IMPRESSORA_SIMULADA="$<TARGET_FILE:vornimpressora>")
  add_dependencies(${programa} vornimpressora)
endif()
