# Gives every global symbol an archive defines the prefix PREFIX, in its definitions and in every
# reference to it from the archive's own objects. Where USES_INPUT names the unrenamed archive of
# another wide copy this one calls into, references to what only that archive defines take its
# prefix USES_PREFIX, so they reach that copy; references to anything else stay as they are.
#   cmake -DNM=nm -DOBJCOPY=objcopy -DINPUT=in.a -DOUTPUT=out.a -DPREFIX=p_
#         [-DUSES_INPUT=other.a -DUSES_PREFIX=q_] -P RenameSymbols.cmake

# The global symbols an archive defines, into the list `out`.
function(defined_symbols archive out)
    execute_process(COMMAND "${NM}" -A -P -g --defined-only "${archive}"
        OUTPUT_VARIABLE listing RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${NM} could not list ${archive}")
    endif()
    # POSIX lines: "archive[member]: symbol type value size". (No brackets may reach a CMake
    # list: they stop it splitting.)
    string(REGEX MATCHALL ": [^ \n]+ [A-Za-z] " found "${listing}")
    set(symbols "")
    foreach(entry IN LISTS found)
        string(REGEX REPLACE "^: ([^ ]+) [A-Za-z] $" "\\1" symbol "${entry}")
        list(APPEND symbols "${symbol}")
    endforeach()
    list(REMOVE_DUPLICATES symbols)
    if(NOT symbols)
        message(FATAL_ERROR "${archive} defines no global symbols")
    endif()
    set(${out} "${symbols}" PARENT_SCOPE)
endfunction()

defined_symbols("${INPUT}" own)
set(map "")
foreach(symbol IN LISTS own)
    string(APPEND map "${symbol} ${PREFIX}${symbol}\n")
endforeach()
if(USES_INPUT)
    defined_symbols("${USES_INPUT}" used)
    list(REMOVE_ITEM used ${own})
    foreach(symbol IN LISTS used)
        string(APPEND map "${symbol} ${USES_PREFIX}${symbol}\n")
    endforeach()
endif()
file(WRITE "${OUTPUT}.symbols" "${map}")

execute_process(COMMAND "${OBJCOPY}" "--redefine-syms=${OUTPUT}.symbols" "${INPUT}" "${OUTPUT}.partial"
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJCOPY} could not rename the symbols of ${INPUT}")
endif()
file(RENAME "${OUTPUT}.partial" "${OUTPUT}")
