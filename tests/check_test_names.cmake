# Fails when a parameterised test is named by its index or by the raw bytes
# of its parameter: such names change when a case is added or memory moves,
# and say nothing in a failure report. Run as: cmake -DTEST_BINARY=... -P
execute_process(COMMAND "${TEST_BINARY}" --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TEST_BINARY} --gtest_list_tests failed (${status})")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(bad "")
foreach(line IN LISTS lines)
  if(line MATCHES "byte object <" OR line MATCHES "^  [^ ]+/[0-9]+( |$)")
    string(APPEND bad "\n${line}")
  endif()
endforeach()
if(bad)
  message(FATAL_ERROR "Parameterised tests need a name generator and a PrintTo for their parameter:${bad}")
endif()
