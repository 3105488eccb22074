# The welcome's and the updater's self-checks of the real program.

# The update hand-off: seven scenarios on inactive updaters with counting handlers, about
# 36 s of held timers, each wait ending when the hold fires; nothing is fetched, installed
# or relaunched. The stored switches the check shadows with its own, and the rest of the
# preferences, are byte for byte the same afterwards.
quillmoor_add_self_check(update_lifecycle ARGS --check-update-lifecycle TIMEOUT 240
  BEFORE ${CMAKE_CURRENT_SOURCE_DIR}/self_checks/welcome_preferences_unchanged.sh
  PASS_REGULAR_EXPRESSION "(^|\n)7 update lifecycle scenarios passed\\. Inactive Quillmoor updater; fake install handlers; no network or app termination\\.\n$")
