# The test program started where there is no display: it says so on its error
# output and exits non-zero, instead of failing somewhere inside the toolkit.
if(TARGET fistor)
  add_test(NAME fistor_sem_tela
    COMMAND sh -c "saida=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \"$0\" 2>&1 </dev/null); rc=$?; printf '%s\\n' \"$saida\"; echo \"rc=$rc\"; [ $rc -ne 0 ] && printf '%s' \"$saida\" | grep -q 'no display found'"
      $<TARGET_FILE:fistor>)
  set_tests_properties(fistor_sem_tela PROPERTIES TIMEOUT 60)
endif()
