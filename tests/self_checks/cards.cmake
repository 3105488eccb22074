# The approval cards', agent badges' and hook review's self-checks of the real program.
# cards_self_check_script(NAME TIMEOUT SCRIPT): SCRIPT runs under sh in the entry's own
# folder and HOME with the program as $1, so it can check an exit status or the files
# the program left behind.
function(cards_self_check_script name timeout script)
  add_test(NAME self_check.${name}
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/support/run_self_check.sh ${CMAKE_BINARY_DIR}/self-checks/${name}
      /bin/sh -c "${script}" sh $<TARGET_FILE:Quillmoor>)
  set_tests_properties(self_check.${name} PROPERTIES TIMEOUT ${timeout} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# Nine situations: an image each and nine report objects.
cards_self_check_script(agent_badges 300 [=[
"$1" --check-agent-badges out > line.txt || exit 1
grep -qx 'Compact agent ring native geometry, accessibility, notice and activation fixtures checked.' line.txt || exit 1
test "$(ls out/Agent-badges-*.png | wc -l)" -eq 9 || exit 1
test "$(grep -c '"fixture": ' out/agent-badges.json)" -eq 9
]=])

# Unknown fixture names end with status 1 and the sentence, before any window.
cards_self_check_script(agent_badge_fixture_unknown 60 [=[
"$1" --show-agent-badge-fixture nope 2> error.txt
test $? -eq 1 && grep -qx 'Unknown agent badge fixture.' error.txt
]=])
cards_self_check_script(hook_review_fixture_unknown 60 [=[
"$1" --show-hook-review-fixture Nope 2> error.txt
test $? -eq 1 && grep -qx 'Unknown hook review fixture.' error.txt
]=])

# A known fixture stays up until it is closed: the timeout ends it.
cards_self_check_script(hook_review_fixture_shown 60 [=[
timeout 5 "$1" --show-hook-review-fixture Hook-review  # wait: lower bound
test $? -eq 124
]=])
