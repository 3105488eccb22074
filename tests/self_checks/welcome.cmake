# The welcome's and the updater's self-checks of the real program.

# The update hand-off: seven scenarios on inactive updaters with counting handlers, about
# 38 s of held timers; nothing is fetched, installed or relaunched.
quillmoor_add_self_check(update_lifecycle ARGS --check-update-lifecycle TIMEOUT 240
  PASS_REGULAR_EXPRESSION "7 update lifecycle scenarios passed\\. Inactive Quillmoor updater; fake install handlers; no network or app termination\\.")
