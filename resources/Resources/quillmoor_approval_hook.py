#!/usr/bin/env python3
# Quillmoor's approval hook: Claude Code and Codex run it before they ask the user for
# a tool permission or put a question. It leaves the request in
# ~/.quillmoor/approvals/pending/<id>.json, waits for the app's answer in
# ~/.quillmoor/approvals/decisions/<id>.json and hands it to the agent.
#
# Whatever goes wrong, it exits 0 with nothing on standard output, so the agent simply
# asks in its own terminal. Standard library only, Python 3.9 or later.
#
# It runs before every tool call of every agent, and mostly nobody listens: that case is
# decided before anything a request needs is imported (json, argparse, shlex are
# imported where they are used).

import os
import stat
import sys
import time

try:
    # The C module, loaded at start already: "signal" imports enum, which costs
    # milliseconds on every tool call.
    import _signal as signal
except ImportError:
    import signal

MAX_FILE_BYTES = 65536
MAX_INPUT_BYTES = 32 * 1024 * 1024
LISTENER_STALE = 15.0
POLL_SECONDS = 0.2
LISTENER_EVERY = 1.0
DEFAULT_WAIT = 300
SUMMARY_LIMIT = 1000
REASON_LIMIT = 4000
CONTEXT_LINES = 2
# A diff gives up past this much work (a quarter of a second or so), this many changed
# lines or this many characters in them, and the request says the change is too large to
# show: a request holds far less anyway.
DIFF_WORK = 500000
DIFF_LINES = 100000
DIFF_CHARACTERS = 1 << 20
DENY_MESSAGE = "The user denied this in Quillmoor."
CHOICES = ("allow", "deny", "always_allow", "answer", "skip")
NOFOLLOW = getattr(os, "O_NOFOLLOW", 0)
NONBLOCK = getattr(os, "O_NONBLOCK", 0)
SIGNALS = (signal.SIGTERM, signal.SIGHUP, signal.SIGINT)


class Stop(Exception):
    """Ends the hook quietly: the agent asks in its terminal."""


def on_signal(signum, frame):
    raise Stop()


def approvals_folder():
    return os.path.join(os.path.expanduser("~"), ".quillmoor", "approvals")


def secure_folder(path, create):
    """The folder as the user's own real folder that nobody else may write, or Stop."""
    if create:
        try:
            os.mkdir(path, 0o700)
        except FileExistsError:
            pass
        except OSError:
            raise Stop()
    try:
        info = os.lstat(path)
    except OSError:
        raise Stop()
    if not stat.S_ISDIR(info.st_mode) or info.st_uid != os.geteuid():
        raise Stop()
    if info.st_mode & 0o022:
        raise Stop()


def prepare_folders():
    base = approvals_folder()
    top = os.path.dirname(base)
    secure_folder(top, True)
    secure_folder(base, True)
    pending = os.path.join(base, "pending")
    decisions = os.path.join(base, "decisions")
    secure_folder(pending, True)
    secure_folder(decisions, True)
    return pending, decisions


def read_file(path, limit=MAX_FILE_BYTES, follow=False, own=True):
    """The bytes of a regular file of at most limit bytes, or None. Every file this hook
    reads goes through here: opened without blocking (a FIFO or device never stalls
    the agent), checked on the handle, and never through a link unless follow."""
    try:
        fd = os.open(path, os.O_RDONLY | NONBLOCK | (0 if follow else NOFOLLOW))
    except OSError:
        return None
    try:
        info = os.fstat(fd)
        if not stat.S_ISREG(info.st_mode) or info.st_size > limit:
            return None
        if own and info.st_uid != os.geteuid():
            return None
        chunks = []
        size = 0
        while size <= limit:
            chunk = os.read(fd, min(1 << 20, limit + 1 - size))
            if not chunk:
                break
            chunks.append(chunk)
            size += len(chunk)
        return b"".join(chunks) if size <= limit else None
    except OSError:
        return None
    finally:
        os.close(fd)


def load_json(data):
    import json
    if data is None:
        return None
    try:
        return json.loads(data.decode("utf-8"))
    except (ValueError, UnicodeDecodeError, RecursionError):
        return None


def listener_path():
    return os.path.join(approvals_folder(), "listener")


def listener_fresh(now):
    """Whether the app's listener file is there and was touched within LISTENER_STALE."""
    try:
        info = os.lstat(listener_path())
    except OSError:
        return False
    return stat.S_ISREG(info.st_mode) and abs(now - info.st_mtime) <= LISTENER_STALE


def listener_wait(now):
    """The wait the app names while it listens, or None when nobody listens."""
    if not listener_fresh(now):
        return None
    body = load_json(read_file(listener_path(), 256))
    if not isinstance(body, dict):
        return None
    wait = body.get("wait")
    if isinstance(wait, bool) or not isinstance(wait, int) or wait <= 0:
        return None
    return wait


def clean(value):
    """The value with every text made valid UTF-8 (lone surrogates replaced)."""
    if isinstance(value, str):
        # Most texts are ASCII or valid already: a Write's megabytes are not copied twice.
        if value.isascii():
            return value
        try:
            value.encode("utf-8")
            return value
        except UnicodeEncodeError:
            return value.encode("utf-8", "surrogatepass").decode("utf-8", "replace")
    if isinstance(value, list):
        return [clean(item) for item in value]
    if isinstance(value, dict):
        return {clean(key): clean(item) for key, item in value.items()}
    return value


def text(value):
    return value if isinstance(value, str) else ""


def limited(value, limit):
    return value if len(value) <= limit else value[:limit]


def encoded(value):
    import json
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"), allow_nan=False).encode("utf-8")


# ---- The request ----------------------------------------------------------------

class TooLarge(Exception):
    """The change costs more than the diff may spend; it is not shown. Carries the counts
    of added and removed lines when they are known."""

    def __init__(self, counts=None):
        super().__init__()
        self.counts = counts


class Budget:
    """The work one request's diffs may still do, shared by all of them."""

    def __init__(self, work=DIFF_WORK):
        self.left = work


def common_length(text_a, text_b, x, y, limit):
    """How many characters text_a and text_b share from x and y (at most limit), found
    by doubling and halving; and the number of comparisons it took."""
    low, steps = 0, 0
    high = 1
    while low < limit:
        high = min(limit, max(1, 2 * low))
        steps += 1
        if not text_a.startswith(text_b[y + low:y + high], x + low):
            break
        low = high
    else:
        return low, steps
    while high - low > 1:
        middle = (low + high) // 2
        steps += 1
        if text_a.startswith(text_b[y + low:y + middle], x + low):
            low = middle
        else:
            high = middle
    return low, steps


def common_runs(a, b, budget):
    """The runs (i, j, length) of a and b (lists of line numbers) that a shortest edit
    keeps, by Myers' O((N+M)D) algorithm; TooLarge once the budget runs out."""
    n, m = len(a), len(b)
    if not n or not m:
        return []
    # Lines as characters: a long run of equal lines is then compared at C speed.
    text_a = "".join(map(chr, a))
    text_b = "".join(map(chr, b))
    offset = n + m + 1
    v = [0] * (2 * offset + 1)
    trace = []
    left = budget.left
    found = None
    for d in range(n + m + 1):
        # Only the diagonals round d reads are kept, so the trace holds about D*D numbers.
        low, high = offset - d, offset + d
        trace.append(v[low:high + 1])
        left -= d + 1
        # v is indexed by diagonal plus offset.
        for i in range(low, high + 1, 2):
            if i == low or (i != high and v[i - 1] < v[i + 1]):
                x = v[i + 1]
            else:
                x = v[i - 1] + 1
            y = x - i + offset
            if x < n and y < m and a[x] == b[y]:
                if x + 1 < n and y + 1 < m and a[x + 1] == b[y + 1]:
                    run, steps = common_length(text_a, text_b, x + 2, y + 2, min(n - x, m - y) - 2)
                    left -= steps + 4
                    x += run + 2
                else:
                    x += 1
                y = x - i + offset
            v[i] = x
            if x >= n and y >= m:
                found = d
                break
        if found is not None:
            break
        if left <= 0:
            budget.left = 0
            raise TooLarge()
    budget.left = max(0, left)
    # Walk back from the end: each round adds one edit after a run of equal lines.
    runs = []
    x, y = n, m
    for d in range(found, 0, -1):
        before = trace[d]
        k = x - y
        down = k == -d or (k != d and before[k - 1 + d] < before[k + 1 + d])
        previous = k + 1 if down else k - 1
        px = before[previous + d]
        mx = px if down else px + 1
        if x > mx:
            runs.append((mx, y - (x - mx), x - mx))
        x, y = px, px - previous
    if x > 0:
        runs.append((0, 0, x))
    runs.reverse()
    return runs


def opcodes(old_lines, new_lines, budget):
    """The change as difflib's opcodes, a shortest one. The common first and last lines
    cost nothing, nor do lines found on one side only: no shortest edit keeps them."""
    n, m = len(old_lines), len(new_lines)
    head = 0
    while head < n and head < m and old_lines[head] == new_lines[head]:
        head += 1
    tail = 0
    while tail < n - head and tail < m - head and old_lines[n - 1 - tail] == new_lines[m - 1 - tail]:
        tail += 1
    counts = (m - head - tail, n - head - tail)
    if sum(counts) > DIFF_LINES:
        raise TooLarge(counts)
    if sum(map(len, old_lines[head:n - tail])) + sum(map(len, new_lines[head:m - tail])) > DIFF_CHARACTERS:
        raise TooLarge(counts)
    numbers = {}
    a = [numbers.setdefault(line, len(numbers)) for line in old_lines[head:n - tail]]
    b = [numbers.setdefault(line, len(numbers)) for line in new_lines[head:m - tail]]
    in_a, in_b = set(a), set(b)
    kept_a = [i for i, line in enumerate(a) if line in in_b]
    kept_b = [j for j, line in enumerate(b) if line in in_a]
    try:
        runs = common_runs([a[i] for i in kept_a], [b[j] for j in kept_b], budget)
    except TooLarge:
        raise TooLarge(counts)
    pairs = []
    for i, j, length in runs:
        pairs.extend(zip(kept_a[i:i + length], kept_b[j:j + length]))
    pairs.append((len(a), len(b)))
    codes = [("equal", 0, head, 0, head)] if head else []
    i = j = 0
    for pi, pj in pairs:
        if pi > i or pj > j:
            tag = "replace" if pi > i and pj > j else "delete" if pi > i else "insert"
            codes.append((tag, i + head, pi + head, j + head, pj + head))
        if pi < len(a):
            if codes and codes[-1][0] == "equal" and codes[-1][2] == pi + head and codes[-1][4] == pj + head:
                _, i1, _, j1, _ = codes[-1]
                codes[-1] = ("equal", i1, pi + head + 1, j1, pj + head + 1)
            else:
                codes.append(("equal", pi + head, pi + head + 1, pj + head, pj + head + 1))
        i, j = pi + 1, pj + 1
    if tail:
        if codes and codes[-1][0] == "equal":
            _, i1, _, j1, _ = codes[-1]
            codes[-1] = ("equal", i1, n, j1, m)
        else:
            codes.append(("equal", n - tail, n, m - tail, m))
    return codes


def grouped(codes, context):
    """The opcodes in hunks with context lines around each change, as difflib groups them."""
    if not codes:
        codes = [("equal", 0, 1, 0, 1)]
    if codes[0][0] == "equal":
        tag, i1, i2, j1, j2 = codes[0]
        codes[0] = tag, max(i1, i2 - context), i2, max(j1, j2 - context), j2
    if codes[-1][0] == "equal":
        tag, i1, i2, j1, j2 = codes[-1]
        codes[-1] = tag, i1, min(i2, i1 + context), j1, min(j2, j1 + context)
    group = []
    for tag, i1, i2, j1, j2 in codes:
        if tag == "equal" and i2 - i1 > 2 * context:
            group.append((tag, i1, min(i2, i1 + context), j1, min(j2, j1 + context)))
            yield group
            group = []
            i1, j1 = max(i1, i2 - context), max(j1, j2 - context)
        group.append((tag, i1, i2, j1, j2))
    if group and not (len(group) == 1 and group[0][0] == "equal"):
        yield group


def marked(groups, old_lines, new_lines):
    """The hunks' lines as (mark, text), ("@", "") between hunks."""
    for number, group in enumerate(groups):
        if number:
            yield "@", ""
        for tag, i1, i2, j1, j2 in group:
            if tag == "equal":
                yield from ((" ", line) for line in old_lines[i1:i2])
                continue
            if tag in ("replace", "delete"):
                yield from (("-", line) for line in old_lines[i1:i2])
            if tag in ("replace", "insert"):
                yield from (("+", line) for line in new_lines[j1:j2])


def diff_lines(old, new, budget):
    """Hunks of the change as marked lines, a lone "@" between hunks; the counts; and how
    many lines were left out past what a request can hold (a long line is never copied).
    TooLarge when the budget runs out first."""
    old_lines = old.splitlines()
    new_lines = new.splitlines()
    groups = list(grouped(opcodes(old_lines, new_lines, budget), CONTEXT_LINES))
    added = removed = 0
    for group in groups:
        for tag, i1, i2, j1, j2 in group:
            if tag in ("replace", "delete"):
                removed += i2 - i1
            if tag in ("replace", "insert"):
                added += j2 - j1
    lines = []
    room = MAX_FILE_BYTES
    left_out = 0
    for mark, line in marked(groups, old_lines, new_lines):
        if left_out or len(line) >= room:
            left_out += 1
            continue
        room -= len(line) + 1
        lines.append(mark + line)
    return lines, added, removed, left_out


def unshown(old, new):
    """The counts of a change too large to show: every line that differs counts, and
    all of them are omitted, which the app shows as too large and cannot allow."""
    old_lines = old.splitlines()
    new_lines = new.splitlines()
    n, m = len(old_lines), len(new_lines)
    head = 0
    while head < n and head < m and old_lines[head] == new_lines[head]:
        head += 1
    tail = 0
    while tail < n - head and tail < m - head and old_lines[n - 1 - tail] == new_lines[m - 1 - tail]:
        tail += 1
    added, removed = m - head - tail, n - head - tail
    return added, removed, max(1, added + removed)


MISSING = object()


def current_text(path):
    """The text of the file a Write replaces: MISSING when there is none, None when it
    cannot be read (not a regular file, or too large). The agent writes through links,
    so a link is followed here."""
    try:
        os.stat(path)
    except FileNotFoundError:
        return MISSING
    except OSError:
        return None
    data = read_file(path, MAX_INPUT_BYTES, follow=True, own=False)
    return None if data is None else data.decode("utf-8", "replace")


def command_text(value):
    import shlex
    if isinstance(value, list) and all(isinstance(word, str) for word in value):
        return " ".join(shlex.quote(word) for word in value)
    return text(value)


def detail_of(tool, tool_input, cwd):
    """The request's detail and its reason, by tool."""
    if tool == "Bash":
        detail = {"kind": "command", "command": command_text(tool_input.get("command"))}
        if cwd:
            detail["cwd"] = cwd
        return detail, text(tool_input.get("description"))
    if tool in ("Edit", "MultiEdit", "Write"):
        path = text(tool_input.get("file_path"))
        detail = {"kind": "diff", "path": path}
        budget = Budget()
        lines, added, removed, omitted = [], 0, 0, 0
        if tool == "Write":
            old = current_text(path) if path else MISSING
            new = text(tool_input.get("content"))
            detail["new_file"] = old is MISSING
            pairs = [(None if old is None else "" if old is MISSING else old, new)]
        else:
            edits = tool_input.get("edits") if tool == "MultiEdit" else [tool_input]
            pairs = []
            for edit in edits if isinstance(edits, list) else []:
                if not isinstance(edit, dict):
                    continue
                pairs.append((text(edit.get("old_string")), text(edit.get("new_string"))))
                if edit.get("replace_all") is True:
                    detail["replace_all"] = True
        for old, new in pairs:
            try:
                if omitted or old is None:
                    raise TooLarge()
                more, plus, minus, left_out = diff_lines(old, new, budget)
                if lines and more:
                    lines.append("@")
                lines.extend(more)
                # The card shows the lines first and what was left out after them, so
                # once one change is left out, the later ones are too.
                omitted += left_out
            except TooLarge as large:
                if old is None:
                    plus, minus = len(new.splitlines()), 0
                    hidden = max(1, plus)
                elif large.counts is not None:
                    plus, minus = large.counts
                    hidden = max(1, plus + minus)
                else:
                    plus, minus, hidden = unshown(old, new)
                omitted += hidden
            added += plus
            removed += minus
        detail.update(lines=lines, added=added, removed=removed)
        if omitted:
            detail["omitted"] = omitted
        return detail, ""
    if tool == "ExitPlanMode":
        return {"kind": "plan", "command": text(tool_input.get("plan"))}, ""
    import json
    shown = json.dumps(tool_input, ensure_ascii=False, indent=2, sort_keys=True)
    return {"kind": "input", "command": shown}, ""


def summary_of(tool, tool_input, detail):
    import json
    if detail["kind"] == "command":
        return detail["command"]
    if detail["kind"] == "diff":
        return detail["path"] or tool
    if detail["kind"] == "plan":
        for line in detail["command"].splitlines():
            if line.strip():
                return line.strip().lstrip("#").strip() or tool
        return tool
    return tool + " " + json.dumps(tool_input, ensure_ascii=False, sort_keys=True, separators=(",", ":"))


def rule_label(suggestion):
    """The "Tool(ruleContent)" label of an addRules suggestion's first rule."""
    rules = suggestion.get("rules")
    if not isinstance(rules, list) or not rules or not isinstance(rules[0], dict):
        return None
    tool = rules[0].get("toolName")
    if not isinstance(tool, str) or not tool:
        return None
    content = rules[0].get("ruleContent")
    return "%s(%s)" % (tool, content) if isinstance(content, str) and content else tool


def always_rule(tool, event):
    """The permission update that always-allow hands to Claude Code, and its label."""
    if tool == "ExitPlanMode":
        return {"type": "setMode", "mode": "acceptEdits", "destination": "session"}, None
    for suggestion in event.get("permission_suggestions") or []:
        if isinstance(suggestion, dict) and suggestion.get("type") == "addRules":
            label = rule_label(suggestion)
            if label is None:
                continue
            rule = dict(suggestion)
            rule["destination"] = "session"
            return rule, label
    return None, None


def fit(request):
    """The request's bytes within the size cap, shortening the detail as needed."""
    data = encoded(request)
    detail = request.get("detail")
    while len(data) > MAX_FILE_BYTES and detail is not None:
        over = len(data) - MAX_FILE_BYTES
        if detail["kind"] == "diff":
            lines = detail["lines"]
            if not lines:
                break
            drop = 1
            size = 0
            while drop < len(lines) and size < over:
                size += len(lines[-drop].encode("utf-8")) + 3
                drop += 1
            del lines[len(lines) - drop:]
            detail["omitted"] = detail.get("omitted", 0) + drop
        else:
            body = detail["command"].encode("utf-8")
            if not body:
                break
            # Escapes make the text longer in JSON; cut in proportion.
            shown = len(encoded(detail["command"])) - 2
            cut = max(0, int(len(body) * (shown - over - 64) / shown))
            detail["command"] = body[:cut].decode("utf-8", "ignore")
            detail["truncated"] = True
        data = encoded(request)
    return data if len(data) <= MAX_FILE_BYTES else None


def write_request(pending, request):
    """Writes the request 0600 through a temporary file that only this process made."""
    data = fit(request)
    if data is None:
        raise Stop()
    final = os.path.join(pending, request["id"] + ".json")
    temporary = os.path.join(pending, "." + request["id"] + ".tmp")
    try:
        fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL | NOFOLLOW, 0o600)
    except OSError:
        raise Stop()
    renamed = False
    try:
        try:
            view = memoryview(data)
            while view:
                view = view[os.write(fd, view):]
        finally:
            os.close(fd)
        os.rename(temporary, final)
        renamed = True
    except OSError:
        raise Stop()
    finally:
        if not renamed:
            remove(temporary)


def remove(path):
    try:
        os.unlink(path)
    except OSError:
        pass


# ---- Processes ------------------------------------------------------------------

def parent_of(pid):
    try:
        with open("/proc/%d/stat" % pid, "rb") as f:
            fields = f.read().rsplit(b")", 1)[1].split()
        return int(fields[1])
    except (OSError, IndexError, ValueError):
        return 0


def is_named(pid, name):
    try:
        exe = os.readlink("/proc/%d/exe" % pid)
    except OSError:
        exe = ""
    if os.path.basename(exe.rstrip("/")).lower() == name:
        return True
    try:
        with open("/proc/%d/comm" % pid, "rb") as f:
            return f.read().strip().decode("utf-8", "replace").lower() == name
    except OSError:
        return False


def nearest_ancestor(name):
    pid = os.getppid()
    for _ in range(16):
        if pid <= 1:
            return None
        if is_named(pid, name):
            return pid
        pid = parent_of(pid)
    return None


def process_alive(pid):
    if not isinstance(pid, int) or isinstance(pid, bool) or pid <= 0 or pid > 2147483647:
        return False
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    except OSError:
        return False
    return True


# ---- Answers --------------------------------------------------------------------

def read_decision(path, request_id):
    """The decision object for this request, "bad" for one that cannot be used, or None."""
    try:
        os.lstat(path)
    except OSError:
        return None
    decision = load_json(read_file(path))
    if not isinstance(decision, dict) or decision.get("id") != request_id:
        return "bad"
    if decision.get("decision") not in CHOICES:
        return "bad"
    return decision


def wait_for_decision(pending_file, decision_file, request_id, deadline):
    next_listener = time.time() + LISTENER_EVERY
    while True:
        decision = read_decision(decision_file, request_id)
        if decision is not None:
            return None if decision == "bad" else decision
        now = time.time()
        if now >= deadline:
            return None
        if now >= next_listener:
            next_listener = now + LISTENER_EVERY
            if listener_wait(now) is None or not os.path.lexists(pending_file):
                return None
        time.sleep(min(POLL_SECONDS, max(0.0, deadline - now)))


def permission_output(decision, rule, agent):
    choice = decision["decision"]
    if choice == "allow":
        verdict = {"behavior": "allow"}
    elif choice == "always_allow" and agent == "claude" and rule is not None:
        verdict = {"behavior": "allow", "updatedPermissions": [rule]}
    elif choice == "deny":
        note = decision.get("note")
        has_note = isinstance(note, str) and note.strip() != ""
        verdict = {"behavior": "deny", "message": note if has_note else DENY_MESSAGE}
        if agent == "claude":
            verdict["interrupt"] = not has_note
    else:
        return None
    return {"hookSpecificOutput": {"hookEventName": "PermissionRequest", "decision": verdict}}


def question_output(decision, questions):
    answers = decision.get("answers")
    if decision["decision"] != "answer" or not isinstance(answers, dict):
        return None
    if not all(isinstance(value, str) for value in answers.values()):
        return None
    return {"hookSpecificOutput": {"hookEventName": "PreToolUse", "permissionDecision": "allow",
                                   "updatedInput": {"questions": questions, "answers": answers}}}


def read_questions(raw):
    """The questions as the request stores them, or None when they cannot be shown."""
    if not isinstance(raw, list) or not raw:
        return None
    questions = []
    for item in raw:
        if not isinstance(item, dict) or not isinstance(item.get("question"), str):
            return None
        options = item.get("options")
        if not isinstance(options, list):
            return None
        shown = []
        for option in options:
            if not isinstance(option, dict) or not isinstance(option.get("label"), str):
                return None
            entry = {"label": option["label"]}
            if isinstance(option.get("description"), str):
                entry["description"] = option["description"]
            shown.append(entry)
        question = {"question": item["question"], "options": shown,
                    "multi_select": item.get("multiSelect") is True}
        if isinstance(item.get("header"), str):
            question["header"] = item["header"]
        questions.append(question)
    return questions


# ---- Commands -------------------------------------------------------------------

def read_event():
    try:
        data = sys.stdin.buffer.read(MAX_INPUT_BYTES + 1)
    except (OSError, ValueError):
        return None
    if len(data) > MAX_INPUT_BYTES:
        return None
    event = load_json(data)
    return clean(event) if isinstance(event, dict) else None


def ask(args):
    event = read_event()
    if event is None:
        return None
    agent = "codex" if args.agent == "codex" else "claude"
    hook_event = event.get("hook_event_name")
    tool = text(event.get("tool_name"))
    tool_input = event.get("tool_input")
    if not isinstance(tool_input, dict) or not tool:
        return None
    if hook_event == "PreToolUse" and agent == "claude" and tool == "AskUserQuestion":
        kind = "question"
    elif hook_event == "PermissionRequest" and tool != "AskUserQuestion":
        kind = "permission"
    else:
        return None

    now = time.time()
    wait = listener_wait(now)
    if wait is None:
        return None
    if args.timeout is not None:
        wait = min(wait, args.timeout)
    if wait <= 0:
        return None
    pending, decisions = prepare_folders()

    cwd = text(event.get("cwd"))
    request_id = os.urandom(16).hex()
    request = {
        "id": request_id,
        "kind": kind,
        "agent": agent,
        "session_id": text(event.get("session_id")),
        "project": os.path.basename(cwd.rstrip("/")) if cwd else "",
        "tool_name": tool,
        "created_at": now,
        "expires_at": now + wait,
        "can_always_allow": False,
        "pid": os.getpid(),
    }
    rule = None
    questions = None
    if kind == "question":
        questions = read_questions(tool_input.get("questions"))
        if questions is None:
            return None
        request["questions"] = questions
        request["summary"] = limited(questions[0]["question"], SUMMARY_LIMIT)
    else:
        detail, reason = detail_of(tool, tool_input, cwd)
        request["summary"] = limited(summary_of(tool, tool_input, detail), SUMMARY_LIMIT)
        if reason:
            request["reason"] = limited(reason, REASON_LIMIT)
        request["detail"] = detail
        if agent == "claude":
            rule, label = always_rule(tool, event)
            request["can_always_allow"] = rule is not None
            if label:
                request["always_label"] = limited(label, SUMMARY_LIMIT)
        if args.notify_only:
            codex = nearest_ancestor("codex")
            if codex is None:
                return None
            request["pid"] = codex
            request["notify_only"] = True

    if args.notify_only:
        write_request(pending, request)
        return None
    pending_file = os.path.join(pending, request_id + ".json")
    decision_file = os.path.join(decisions, request_id + ".json")
    try:
        write_request(pending, request)
        decision = wait_for_decision(pending_file, decision_file, request_id, now + wait)
    finally:
        # A second signal must not cut the clean-up short.
        for signum in SIGNALS:
            signal.signal(signum, signal.SIG_IGN)
        remove(pending_file)
        remove(decision_file)
    if decision is None or decision["decision"] == "skip":
        return None
    if kind == "question":
        return question_output(decision, tool_input.get("questions"))
    return permission_output(decision, rule, agent)


def settle():
    """Removes requests nobody waits for any more and decisions nobody will read."""
    event = read_event() or {}
    session = event.get("session_id")
    base = approvals_folder()
    pending = os.path.join(base, "pending")
    decisions = os.path.join(base, "decisions")
    try:
        secure_folder(pending, False)
        names = os.listdir(pending)
    except (Stop, OSError):
        return
    now = time.time()
    live = set()
    for name in names:
        stem = name[:-5] if name.endswith(".json") else ""
        if len(stem) != 32 or any(c not in "0123456789abcdef" for c in stem):
            continue
        path = os.path.join(pending, name)
        request = load_json(read_file(path))
        if not isinstance(request, dict):
            continue
        expires = request.get("expires_at")
        gone = not process_alive(request.get("pid"))
        gone = gone or (isinstance(expires, (int, float)) and not isinstance(expires, bool) and expires <= now)
        gone = gone or (request.get("notify_only") is True and isinstance(session, str)
                        and request.get("session_id") == session)
        if gone:
            remove(path)
        else:
            live.add(stem)
    try:
        secure_folder(decisions, False)
        names = os.listdir(decisions)
    except (Stop, OSError):
        return
    for name in names:
        stem = name[:-5] if name.endswith(".json") else ""
        if len(stem) == 32 and stem not in live and not os.path.lexists(os.path.join(pending, name)):
            remove(os.path.join(decisions, name))


def nobody_listens():
    """Whether the hook can leave at once: no fresh listener, and no clean-up asked for."""
    return "--settled" not in sys.argv[1:] and not listener_fresh(time.time())


def drain_input():
    """Reads the agent's event and drops it: leaving it unread could end the agent's
    write with a broken pipe."""
    left = MAX_INPUT_BYTES + 1
    try:
        while left > 0:
            chunk = os.read(0, min(1 << 16, left))
            if not chunk:
                break
            left -= len(chunk)
    except OSError:
        pass


def main():
    for signum in SIGNALS:
        signal.signal(signum, on_signal)
    output = None
    try:
        if nobody_listens():
            drain_input()
            return 0
        import argparse
        import json
        parser = argparse.ArgumentParser(add_help=False)
        parser.add_argument("--timeout", type=int, default=None)
        parser.add_argument("--agent", default="claude")
        parser.add_argument("--notify-only", action="store_true")
        parser.add_argument("--settled", action="store_true")
        args, _ = parser.parse_known_args()
        if args.settled:
            settle()
        else:
            output = ask(args)
        if output is not None:
            sys.stdout.write(json.dumps(output, separators=(",", ":")) + "\n")
            sys.stdout.flush()
    except (Stop, SystemExit):
        pass
    except Exception:
        pass
    return 0


if __name__ == "__main__":
    try:
        main()
    except BaseException:
        pass
    os._exit(0)
