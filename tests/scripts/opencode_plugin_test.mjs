// The OpenCode plugin, loaded as OpenCode loads it (an ES module named quillmoor.js in a
// plugins folder) and driven through a fake OpenCode context. Every request it leaves
// is decoded by the app's own request reader (QUILLMOOR_REQUEST_CHECK).

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { promises as fs, readFileSync, statSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const source = path.join(here, "..", "..", "resources", "Resources", "quillmoor_opencode_plugin.js");
const CHECK = process.env.QUILLMOOR_REQUEST_CHECK;

const home = await fs.mkdtemp(path.join(os.tmpdir(), "quillmoor-opencode-"));
process.env.HOME = home;
const plugins = path.join(home, ".config", "opencode", "plugins");
await fs.mkdir(plugins, { recursive: true });
await fs.copyFile(source, path.join(plugins, "quillmoor.js"));
await fs.writeFile(path.join(plugins, "package.json"), '{"type":"module"}');
const module = await import(pathToFileURL(path.join(plugins, "quillmoor.js")).href);

const approvals = path.join(home, ".quillmoor", "approvals");
const pending = path.join(approvals, "pending");
const decisions = path.join(approvals, "decisions");

async function listen({ wait = 300, age = 0 } = {}) {
  await fs.mkdir(approvals, { recursive: true, mode: 0o700 });
  await fs.chmod(path.join(home, ".quillmoor"), 0o700);
  await fs.chmod(approvals, 0o700);
  const listener = path.join(approvals, "listener");
  await fs.writeFile(listener, JSON.stringify({ wait }));
  const when = new Date(Date.now() - age * 1000);
  await fs.utimes(listener, when, when);
}

async function requests() {
  try {
    return (await fs.readdir(pending)).filter((name) => name.endsWith(".json"));
  } catch {
    return [];
  }
}

// Each wait ends on its event; the bound only ends a hang.
async function waitFor(condition, ms = 60000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    const value = await condition();
    if (value) return value;
    await new Promise((resolve) => setTimeout(resolve, 20)); // wait: poll
  }
  throw new Error("timed out");
}

// The first request in the folder that is not one of `earlier`: a busy machine may not
// yet have removed an earlier test's request.
async function nextRequest(ms = 60000, earlier = new Set()) {
  const [name] = await waitFor(async () => {
    const names = (await requests()).filter((name) => !earlier.has(name));
    return names.length ? names : null;
  }, ms);
  const file = path.join(pending, name);
  return { file, request: JSON.parse(await fs.readFile(file, "utf-8")) };
}

async function decide(request, decision) {
  await fs.writeFile(path.join(decisions, `${request.id}.json`), JSON.stringify({ id: request.id, decision }), { mode: 0o600 });
}

function fakeContext() {
  const replies = [];
  return {
    replies,
    context: {
      directory: "/home/u/src/atlas",
      worktree: "/home/u/src/atlas",
      project: { id: "p" },
      client: {
        postSessionIdPermissionsPermissionId: async (options) => {
          replies.push(options);
          return { data: true };
        },
      },
    },
  };
}

const bash = (id) => ({
  id,
  type: "bash",
  pattern: ["npm test"],
  sessionID: "ses_123",
  messageID: "msg_1",
  callID: "call_1",
  title: "npm test -- upload",
  metadata: { command: "npm test -- upload", description: "Runs the upload tests" },
  time: { created: Date.now() },
});

async function settled() {
  await waitFor(async () => (await requests()).length === 0);
  await waitFor(async () => (await fs.readdir(decisions).catch(() => [])).length === 0);
}

test("the plugin is a small ES module that starts with the marker line", () => {
  const bytes = readFileSync(source);
  assert.ok(bytes.length <= 65536);
  assert.ok(bytes.toString("utf-8").startsWith("// Quillmoor plugin\n"));
  assert.deepEqual(Object.keys(module), ["QuillmoorPlugin"]);
  assert.doesNotMatch(bytes.toString("utf-8"), /\brequire\(|from "(?!node:)/);
});

test("a request the app can read; allow answers once and the files are gone", async () => {
  await listen({ wait: 120 });
  const { context } = fakeContext();
  const hooks = await module.QuillmoorPlugin(context);
  const output = { status: "ask" };
  const asked = hooks["permission.ask"](bash("per_1"), output);
  const { file, request } = await nextRequest();

  const info = statSync(file);
  assert.equal(info.mode & 0o777, 0o600);
  assert.equal(statSync(pending).mode & 0o777, 0o700);
  assert.equal(statSync(decisions).mode & 0o777, 0o700);
  assert.equal(request.agent, "opencode");
  assert.equal(request.kind, "permission");
  assert.equal(request.pid, process.pid);
  assert.equal(request.session_id, "ses_123");
  assert.equal(request.project, "atlas");
  assert.equal(request.tool_name, "bash");
  assert.equal(request.summary, "npm test -- upload");
  assert.deepEqual(request.detail, { kind: "command", command: "npm test -- upload", cwd: "/home/u/src/atlas" });
  assert.match(request.id, /^[0-9a-f]{32}$/);
  assert.ok(Math.abs(request.expires_at - request.created_at - 120) < 1e-6);
  if (CHECK) {
    const line = execFileSync(CHECK, [file]).toString();
    assert.match(line, /kind=permission agent=opencode detail=command/);
  }

  await decide(request, "allow");
  await asked;
  assert.equal(output.status, "allow");
  await settled();
});

test("through events: deny rejects, allow answers once through the client", async () => {
  await listen();
  const { context, replies } = fakeContext();
  const hooks = await module.QuillmoorPlugin(context);
  await hooks.event({ event: { type: "permission.updated", properties: bash("per_2") } });
  let { request } = await nextRequest();
  await decide(request, "deny");
  await waitFor(() => replies.length === 1);
  assert.deepEqual(replies[0], { path: { id: "ses_123", permissionID: "per_2" }, body: { response: "reject" } });
  await settled();

  // The same permission seen again (the other interface) is not asked twice.
  await hooks.event({ event: { type: "permission.asked", properties: bash("per_2") } });
  await new Promise((resolve) => setTimeout(resolve, 300)); // wait: quiet, room for a request that must not come
  assert.deepEqual(await requests(), []);

  await hooks.event({ event: { type: "permission.asked", properties: bash("per_3") } });
  ({ request } = await nextRequest());
  await decide(request, "allow");
  await waitFor(() => replies.length === 2);
  assert.equal(replies[1].body.response, "once");
  await settled();
});

test("skip, a foreign decision or an unreadable one leave OpenCode's prompt", async () => {
  await listen();
  const { context } = fakeContext();
  const hooks = await module.QuillmoorPlugin(context);
  for (const [index, write] of [
    (request) => decide(request, "skip"),
    (request) => fs.writeFile(path.join(decisions, `${request.id}.json`), JSON.stringify({ id: "0".repeat(32), decision: "allow" })),
    (request) => fs.writeFile(path.join(decisions, `${request.id}.json`), "{not json"),
  ].entries()) {
    const output = { status: "ask" };
    const asked = hooks["permission.ask"](bash(`per_skip_${index}`), output);
    const { request } = await nextRequest();
    await write(request);
    await asked;
    assert.equal(output.status, "ask", `case ${index}`);
    await settled();
  }
});

test("a stale or missing listener means nothing is written", async () => {
  // The wait the listener names is ten times the guard: a plugin that waited on it fails
  // at the guard, however slow the machine, and one that returns at once passes.
  await listen({ age: 20, wait: 600 });
  const { context } = fakeContext();
  const hooks = await module.QuillmoorPlugin(context);
  const output = { status: "ask" };
  await guarded(hooks["permission.ask"](bash("per_stale"), output));
  assert.equal(output.status, "ask");
  assert.deepEqual(await requests(), []);

  await fs.unlink(path.join(approvals, "listener"));
  await hooks["permission.ask"](bash("per_gone"), output);
  assert.deepEqual(await requests(), []);
});

// A read that blocked would never settle: fail after a minute instead of hanging.
function guarded(promise) {
  let timer;
  const guard = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error("the plugin hung")), 60000);
  });
  return Promise.race([promise, guard]).finally(() => clearTimeout(timer));
}

test("a FIFO at the listener or as the decision leaves OpenCode's prompt at once", async () => {
  const { context } = fakeContext();
  const hooks = await module.QuillmoorPlugin(context);
  await listen();
  const listener = path.join(approvals, "listener");
  await fs.unlink(listener);
  execFileSync("mkfifo", ["-m", "600", listener]);
  const output = { status: "ask" };
  await guarded(hooks["permission.ask"](bash("per_fifo_listener"), output));
  assert.equal(output.status, "ask");
  assert.deepEqual(await requests(), []);

  await fs.unlink(listener);
  await listen();
  const asked = hooks["permission.ask"](bash("per_fifo_decision"), output);
  const { request } = await nextRequest();
  execFileSync("mkfifo", ["-m", "600", path.join(decisions, `${request.id}.json`)]);
  await guarded(asked);
  assert.equal(output.status, "ask");
  await settled();
});

test("the newer request shape is read and answered through the newer client", async () => {
  await listen();
  const replies = [];
  const hooks = await module.QuillmoorPlugin({
    directory: "/home/u/src/atlas",
    client: { permission: { reply: async (options) => replies.push(options) } },
  });
  const asked = {
    id: "per_new",
    sessionID: "ses_7",
    permission: "bash",
    patterns: ["git push"],
    metadata: {},
    always: ["git push *"],
    tool: { messageID: "msg_2", callID: "call_2" },
  };
  await hooks.event({ event: { type: "permission.asked", properties: asked } });
  const { file, request } = await nextRequest();
  assert.equal(request.tool_name, "bash");
  assert.equal(request.summary, "git push");
  assert.equal(request.session_id, "ses_7");
  if (CHECK) assert.match(execFileSync(CHECK, [file]).toString(), /agent=opencode detail=command/);
  await decide(request, "allow");
  await waitFor(() => replies.length === 1);
  assert.deepEqual(replies[0], { requestID: "per_new", reply: "once" });
  await settled();
});

test("permission.replied removes the pending file and nothing is answered", async () => {
  await listen();
  const { context, replies } = fakeContext();
  const hooks = await module.QuillmoorPlugin(context);
  await hooks.event({ event: { type: "permission.updated", properties: bash("per_4") } });
  await nextRequest();
  await hooks.event({ event: { type: "permission.replied", properties: { sessionID: "ses_123", permissionID: "per_4", response: "once" } } });
  assert.deepEqual(await requests(), []);
  await new Promise((resolve) => setTimeout(resolve, 1500)); // wait: quiet, room for an answer that must not come
  assert.equal(replies.length, 0);
});

test("an edit shows as a diff the app can read", async () => {
  await listen();
  const { context } = fakeContext();
  const hooks = await module.QuillmoorPlugin(context);
  const diff = [
    "Index: /home/u/src/atlas/a.txt",
    "===================================================================",
    "--- /home/u/src/atlas/a.txt",
    "+++ /home/u/src/atlas/a.txt",
    "@@ -1,2 +1,2 @@",
    " keep",
    "-old",
    "+new",
    "@@ -9,1 +9,2 @@",
    " tail",
    "+more",
    "",
  ].join("\n");
  const output = { status: "ask" };
  const asked = hooks["permission.ask"](
    { id: "per_edit", type: "edit", sessionID: "ses_9", title: "Edit a.txt", metadata: { filepath: "/home/u/src/atlas/a.txt", diff } },
    output,
  );
  const { file, request } = await nextRequest();
  assert.deepEqual(request.detail, {
    kind: "diff",
    path: "/home/u/src/atlas/a.txt",
    lines: [" keep", "-old", "+new", "@", " tail", "+more"],
    added: 2,
    removed: 1,
  });
  if (CHECK) assert.match(execFileSync(CHECK, [file]).toString(), /detail=diff lines=6/);
  await decide(request, "deny");
  await asked;
  assert.equal(output.status, "deny");
  await settled();
});

test("a huge diff is cut to what a request holds, writing it out about once", async () => {
  const hunk = "--- a/big.txt\n+++ b/big.txt\n@@ -1,1 +1,300000 @@\n";
  const cases = [
    // name, diff, its lines, the lines kept (null: as many as the request holds)
    ["300,000 one-character lines", hunk + "+a\n".repeat(300000), 300000, null],
    ["short lines before a 4 MB line", hunk + " keep\n-old\n+new\n+" + "x".repeat(4000000) + "\n", 4, 3],
  ];
  for (const [name, diff, total, kept] of cases) {
    await listen();
    const { context } = fakeContext();
    const hooks = await module.QuillmoorPlugin(context);
    const stringify = JSON.stringify;
    let written = 0;
    JSON.stringify = (...args) => {
      const result = stringify(...args);
      written += result?.length ?? 0;
      return result;
    };
    const output = { status: "ask" };
    const earlier = new Set(await requests());
    let asked;
    let found;
    try {
      asked = hooks["permission.ask"](
        { id: `per_${name}`, type: "edit", sessionID: "ses_9", metadata: { filepath: "/a/big.txt", diff } },
        output,
      );
      found = await nextRequest(120000, earlier);
    } finally {
      JSON.stringify = stringify;
    }
    const { file, request } = found;
    assert.ok(written < 2.5 * diff.length, `${name}: ${written} characters written for a diff of ${diff.length}`);
    const shown = request.detail.lines.length;
    // Within one line of full: the first kept line needs no comma, so the plugin's count
    // of the room left may be one byte short.
    if (kept === null)
      assert.ok(statSync(file).size >= 65536 - '"+a",'.length, `${name}: ${statSync(file).size} bytes`);
    else assert.equal(shown, kept, name);
    assert.equal(request.detail.omitted, total - shown, name);
    assert.ok(statSync(file).size <= 65536, name);
    if (CHECK) assert.match(execFileSync(CHECK, [file]).toString(), /complete=0/);
    await decide(request, "skip");
    await asked;
    await settled();
  }
});

test("cleanup", async () => {
  await fs.rm(home, { recursive: true, force: true });
});
