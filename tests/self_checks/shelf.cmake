# The shelf's drop ingress: real providers, the real controller and its store in a suite
# and scratch folder of the check's own, inside the module route run.
quillmoor_add_self_check(shelf.ingress ARGS --check-module-routes TIMEOUT 300
  PASS_REGULAR_EXPRESSION "\nShelf ingress: real mixed providers, bounded prefix/preparation, full-shelf eviction, Clear/capacity fences and original safety passed\\.\n")
