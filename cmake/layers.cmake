# The include rule: a file of a library's folder includes headers only of its
# own folder and of the folders of the libraries it links, directly or
# through them. Every library exports the repository root, so the compiler
# alone would accept a header-only include that points upward; the test
# "include_rule" (tools/check_includes.py) refuses it. The folders each
# library reaches are read here from the link graph, so the rule follows the
# libraries' own declarations.
# Every library that names its folder (the TRELLUNE_FOLDER property, which
# trellune_library sets) is under the rule.
get_property(_trellune_targets DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
set(_trellune_layered)
foreach(target IN LISTS _trellune_targets)
  get_target_property(folder ${target} TRELLUNE_FOLDER)
  if(folder)
    list(APPEND _trellune_layered ${target})
  endif()
endforeach()

# The trellune_* libraries that `target` links, directly or through them.
function(_trellune_linked_libraries target out)
  set(seen)
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    get_target_property(linked ${current} INTERFACE_LINK_LIBRARIES)
    foreach(library IN LISTS linked)
      if(library MATCHES "^trellune_" AND TARGET ${library} AND NOT library IN_LIST seen)
        list(APPEND seen ${library})
        list(APPEND queue ${library})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# One line per folder: the folder, then every folder its files may include.
set(_trellune_rules "")
set(_trellune_rule_folders)
foreach(library IN LISTS _trellune_layered)
  get_target_property(folder ${library} TRELLUNE_FOLDER)
  _trellune_linked_libraries(${library} linked)
  set(allowed_${folder} ${allowed_${folder}} ${folder})
  foreach(below IN LISTS linked)
    get_target_property(below_folder ${below} TRELLUNE_FOLDER)
    list(APPEND allowed_${folder} ${below_folder})
  endforeach()
  list(APPEND _trellune_rule_folders ${folder})
endforeach()
list(REMOVE_DUPLICATES _trellune_rule_folders)
foreach(folder IN LISTS _trellune_rule_folders)
  list(REMOVE_DUPLICATES allowed_${folder})
  list(SORT allowed_${folder})
  list(JOIN allowed_${folder} " " allowed)
  string(APPEND _trellune_rules "${folder}: ${allowed}\n")
endforeach()
set(TRELLUNE_INCLUDE_RULES ${CMAKE_BINARY_DIR}/include_rules.txt)
file(WRITE ${TRELLUNE_INCLUDE_RULES} "${_trellune_rules}")

add_test(NAME include_rule
         COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tools/check_includes.py
                 --rules ${TRELLUNE_INCLUDE_RULES} --root ${CMAKE_SOURCE_DIR})
set_tests_properties(include_rule PROPERTIES LABELS layers ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1")
