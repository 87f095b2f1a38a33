# cmake -DFILE=program -DSTRIP=strip-tool -DLIMIT=bytes -P check_size.cmake: fails when FILE,
# stripped, is larger than LIMIT bytes. The program itself is left as it is.
get_filename_component(name ${FILE} NAME)
set(stripped ${FILE}.stripped-${LIMIT}) # checks against different limits may run at once
execute_process(COMMAND ${STRIP} -o ${stripped} ${FILE} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${name}: ${STRIP} failed")
endif()
file(SIZE ${stripped} size)
file(REMOVE ${stripped})
if(size GREATER LIMIT)
  math(EXPR over "${size} - ${LIMIT}")
  message(FATAL_ERROR "${name} is ${size} bytes stripped, ${over} over its limit of ${LIMIT}")
endif()
message(STATUS "${name}: ${size} of ${LIMIT} bytes stripped")
