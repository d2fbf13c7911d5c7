# Gives every global symbol an archive defines the prefix PREFIX, in its definitions and in every
# reference to it from the archive's own objects; references to anything else stay as they are.
#   cmake -DNM=nm -DOBJCOPY=objcopy -DINPUT=in.a -DOUTPUT=out.a -DPREFIX=p_ -P RenameSymbols.cmake
execute_process(COMMAND "${NM}" -A -P -g --defined-only "${INPUT}"
    OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} could not list ${INPUT}")
endif()

# POSIX lines: "archive[member]: symbol type value size". (No brackets may reach a CMake list:
# they stop it splitting.)
string(REGEX MATCHALL ": [^ \n]+ [A-Za-z] " found "${listing}")
set(symbols "")
foreach(entry IN LISTS found)
    string(REGEX REPLACE "^: ([^ ]+) [A-Za-z] $" "\\1" symbol "${entry}")
    list(APPEND symbols "${symbol}")
endforeach()
list(REMOVE_DUPLICATES symbols)
if(NOT symbols)
    message(FATAL_ERROR "${INPUT} defines no global symbols")
endif()

set(map "")
foreach(symbol IN LISTS symbols)
    string(APPEND map "${symbol} ${PREFIX}${symbol}\n")
endforeach()
file(WRITE "${OUTPUT}.symbols" "${map}")

execute_process(COMMAND "${OBJCOPY}" "--redefine-syms=${OUTPUT}.symbols" "${INPUT}" "${OUTPUT}.partial"
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJCOPY} could not rename the symbols of ${INPUT}")
endif()
file(RENAME "${OUTPUT}.partial" "${OUTPUT}")
