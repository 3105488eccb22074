// Quillmoor plugin
// OpenCode's end of Quillmoor's approval hand-off. While the app listens (its
// ~/.quillmoor/approvals/listener file is fresh), each permission OpenCode asks for is
// left in ~/.quillmoor/approvals/pending/<id>.json; the app's answer comes back in
// ~/.quillmoor/approvals/decisions/<id>.json. Anything that goes wrong leaves the
// question to OpenCode's own prompt. No dependencies: Node's and Bun's built-ins only.

import { constants, promises as fs } from "node:fs";
import { randomBytes } from "node:crypto";
import { homedir } from "node:os";
import path from "node:path";

const MAX_FILE_BYTES = 65536;
const LISTENER_STALE = 15;
const POLL_MS = 200;
const LISTENER_EVERY_MS = 1000;
const SUMMARY_LIMIT = 1000;
const CHOICES = new Set(["allow", "deny", "always_allow", "answer", "skip"]);
const REPLIES = { allow: "once", always_allow: "always", deny: "reject" };
const NOFOLLOW = constants.O_NOFOLLOW ?? 0;
const NONBLOCK = constants.O_NONBLOCK ?? 0;

class Stop extends Error {}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const text = (value) => (typeof value === "string" ? value : "");
const limited = (value, limit) => (value.length <= limit ? value : value.slice(0, limit));
const ownUid = () => (typeof process.getuid === "function" ? process.getuid() : -1);

function approvalsFolder() {
  return path.join(homedir(), ".quillmoor", "approvals");
}

// The user's own real folder that nobody else may write, or Stop.
async function secureFolder(folder, create) {
  if (create) {
    try {
      await fs.mkdir(folder, { mode: 0o700 });
    } catch (error) {
      if (error?.code !== "EEXIST") throw new Stop();
    }
  }
  let info;
  try {
    info = await fs.lstat(folder);
  } catch {
    throw new Stop();
  }
  if (!info.isDirectory() || info.uid !== ownUid() || info.mode & 0o022) throw new Stop();
}

async function prepareFolders() {
  const base = approvalsFolder();
  await secureFolder(path.dirname(base), true);
  await secureFolder(base, true);
  const pending = path.join(base, "pending");
  const decisions = path.join(base, "decisions");
  await secureFolder(pending, true);
  await secureFolder(decisions, true);
  return { pending, decisions };
}

// The bytes of the user's own regular file, never through a link, or null.
async function readSmall(file, limit = MAX_FILE_BYTES) {
  let handle;
  try {
    handle = await fs.open(file, constants.O_RDONLY | NOFOLLOW | NONBLOCK);
  } catch {
    return null;
  }
  try {
    const info = await handle.stat();
    if (!info.isFile() || info.uid !== ownUid() || info.size > limit) return null;
    const buffer = Buffer.alloc(limit + 1);
    let filled = 0;
    while (filled <= limit) {
      const { bytesRead } = await handle.read(buffer, filled, limit + 1 - filled, null);
      if (bytesRead === 0) break;
      filled += bytesRead;
    }
    return filled <= limit ? buffer.subarray(0, filled) : null;
  } catch {
    return null;
  } finally {
    await handle.close().catch(() => {});
  }
}

function loadJSON(data) {
  if (data === null) return null;
  try {
    return JSON.parse(new TextDecoder("utf-8", { fatal: true }).decode(data));
  } catch {
    return null;
  }
}

// The wait the app names while it listens, or null when nobody listens.
async function listenerWait(now) {
  const file = path.join(approvalsFolder(), "listener");
  let info;
  try {
    info = await fs.lstat(file);
  } catch {
    return null;
  }
  if (!info.isFile() || Math.abs(now - info.mtimeMs / 1000) > LISTENER_STALE) return null;
  const body = loadJSON(await readSmall(file, 256));
  const wait = body?.wait;
  return Number.isInteger(wait) && wait > 0 ? wait : null;
}

// One marked line per diff line, "@" between hunks, from OpenCode's unified diff.
function diffDetail(file, diff) {
  const lines = [];
  let added = 0;
  let removed = 0;
  let hunks = 0;
  for (const line of diff.split("\n")) {
    if (line.startsWith("+++") || line.startsWith("---") || line.startsWith("Index:") || line.startsWith("====")) continue;
    if (line.startsWith("@@")) {
      if (hunks++ > 0) lines.push("@");
      continue;
    }
    if (hunks === 0 || line.startsWith("\\")) continue;
    if (line.startsWith("+")) added += 1;
    else if (line.startsWith("-")) removed += 1;
    else if (!line.startsWith(" ")) continue;
    lines.push(line);
  }
  return { kind: "diff", path: file, lines, added, removed };
}

// What OpenCode asks about, however its version names the fields.
function describe(permission, directory) {
  const tool = text(permission.type) || text(permission.permission) || "permission";
  const metadata = permission.metadata && typeof permission.metadata === "object" ? permission.metadata : {};
  const patterns = []
    .concat(permission.pattern ?? [], permission.patterns ?? [])
    .filter((item) => typeof item === "string");
  const title = text(permission.title);
  if (tool === "bash") {
    const command = text(metadata.command) || patterns.join(" ") || title;
    const detail = { kind: "command", command };
    if (directory) detail.cwd = directory;
    return { tool, summary: command || tool, detail, reason: text(metadata.description) };
  }
  if (tool === "edit" && typeof metadata.diff === "string") {
    const file = text(metadata.filepath) || text(metadata.filePath) || patterns[0] || "";
    return { tool, summary: file || title || tool, detail: diffDetail(file, metadata.diff), reason: "" };
  }
  const shown = JSON.stringify({ title, patterns, metadata }, null, 2);
  return { tool, summary: title || `${tool} ${patterns.join(" ")}`.trim(), detail: { kind: "input", command: shown }, reason: "" };
}

// The request's bytes within the size cap, shortening the detail as needed.
function fit(request) {
  let data = Buffer.from(JSON.stringify(request), "utf-8");
  const detail = request.detail;
  while (data.length > MAX_FILE_BYTES && detail) {
    const over = data.length - MAX_FILE_BYTES;
    if (detail.kind === "diff") {
      if (detail.lines.length === 0) break;
      // The lines that fit, from the first, in one pass: a diff of millions of lines is
      // never written out again and again. The count stands in with as many digits as
      // it can end with.
      const lines = detail.lines;
      const omitted = detail.omitted ?? 0;
      detail.lines = [];
      detail.omitted = omitted + lines.length;
      let room = MAX_FILE_BYTES - Buffer.byteLength(JSON.stringify(request), "utf-8");
      let kept = 0;
      for (; kept < lines.length; kept += 1) {
        if (lines[kept].length + 3 > room) break;
        const size = Buffer.byteLength(JSON.stringify(lines[kept]), "utf-8") + 1;
        if (size > room) break;
        room -= size;
      }
      detail.lines = lines.slice(0, kept);
      detail.omitted = omitted + lines.length - kept;
    } else {
      if (!detail.command) break;
      detail.command = detail.command.slice(0, Math.max(0, detail.command.length - over - 64));
      detail.truncated = true;
    }
    data = Buffer.from(JSON.stringify(request), "utf-8");
  }
  return data.length <= MAX_FILE_BYTES ? data : null;
}

// Writes the request 0600 through a temporary file that only this process made.
async function writeRequest(pending, request) {
  const data = fit(request);
  if (data === null) throw new Stop();
  const final = path.join(pending, `${request.id}.json`);
  const temporary = path.join(pending, `.${request.id}.tmp`);
  let handle;
  try {
    handle = await fs.open(temporary, constants.O_WRONLY | constants.O_CREAT | constants.O_EXCL | NOFOLLOW, 0o600);
  } catch {
    throw new Stop();
  }
  let renamed = false;
  try {
    try {
      await handle.writeFile(data);
    } finally {
      await handle.close();
    }
    await fs.rename(temporary, final);
    renamed = true;
  } catch {
    throw new Stop();
  } finally {
    if (!renamed) await remove(temporary);
  }
  return final;
}

async function remove(file) {
  await fs.unlink(file).catch(() => {});
}

async function exists(file) {
  try {
    await fs.lstat(file);
    return true;
  } catch {
    return false;
  }
}

// The decision for this request, "bad" for one that cannot be used, or null.
async function readDecision(file, id) {
  if (!(await exists(file))) return null;
  const decision = loadJSON(await readSmall(file));
  if (!decision || typeof decision !== "object" || decision.id !== id) return "bad";
  return CHOICES.has(decision.decision) ? decision : "bad";
}

async function waitForDecision(pendingFile, decisionFile, id, deadline) {
  let nextListener = Date.now() + LISTENER_EVERY_MS;
  for (;;) {
    const decision = await readDecision(decisionFile, id);
    if (decision !== null) return decision === "bad" ? null : decision;
    const now = Date.now();
    if (now >= deadline) return null;
    if (now >= nextListener) {
      nextListener = now + LISTENER_EVERY_MS;
      if ((await listenerWait(now / 1000)) === null || !(await exists(pendingFile))) return null;
    }
    await sleep(Math.min(POLL_MS, Math.max(0, deadline - now)));
  }
}

export const QuillmoorPlugin = async (context = {}) => {
  const directory = text(context.directory) || text(context.worktree);
  const project = directory ? path.basename(directory.replace(/\/+$/, "")) : "";
  // OpenCode's permission id → the pending file of its request; ids seen once are
  // never asked about again (an answer through one interface ends the other).
  const pendingFiles = new Map();
  const seen = new Set();

  // Asks the app; the reply "once", "always" or "reject", or null for OpenCode's prompt.
  async function ask(permission) {
    const key = text(permission?.id);
    if (!key || seen.has(key)) return null;
    seen.add(key);
    const now = Date.now() / 1000;
    const wait = await listenerWait(now);
    if (wait === null) return null;
    let pendingFile = null;
    let decisionFile = null;
    try {
      const { pending, decisions } = await prepareFolders();
      const id = randomBytes(16).toString("hex");
      const shown = describe(permission, directory);
      const request = {
        id,
        kind: "permission",
        agent: "opencode",
        session_id: text(permission.sessionID),
        project,
        tool_name: shown.tool,
        summary: limited(shown.summary, SUMMARY_LIMIT),
        created_at: now,
        expires_at: now + wait,
        can_always_allow: false,
        pid: process.pid,
        detail: shown.detail,
      };
      if (shown.reason) request.reason = limited(shown.reason, 4000);
      pendingFile = await writeRequest(pending, request);
      decisionFile = path.join(decisions, `${id}.json`);
      pendingFiles.set(key, pendingFile);
      const decision = await waitForDecision(pendingFile, decisionFile, id, (now + wait) * 1000);
      return decision ? REPLIES[decision.decision] ?? null : null;
    } catch {
      return null;
    } finally {
      pendingFiles.delete(key);
      if (pendingFile) await remove(pendingFile);
      if (decisionFile) await remove(decisionFile);
    }
  }

  async function reply(permission, answer) {
    const client = context.client;
    const sessionID = text(permission.sessionID);
    const permissionID = text(permission.id);
    try {
      if (typeof client?.permission?.reply === "function") {
        await client.permission.reply({ requestID: permissionID, reply: answer });
      } else if (typeof client?.postSessionIdPermissionsPermissionId === "function") {
        await client.postSessionIdPermissionsPermissionId({
          path: { id: sessionID, permissionID },
          body: { response: answer },
        });
      }
    } catch {
      // OpenCode's own prompt is still there.
    }
  }

  return {
    "permission.ask": async (input, output) => {
      const answer = await ask(input ?? {});
      if (answer === null || !output) return;
      output.status = answer === "reject" ? "deny" : "allow";
    },
    event: async ({ event } = {}) => {
      const type = event?.type;
      const properties = event?.properties ?? {};
      if (type === "permission.asked" || type === "permission.updated") {
        // Not awaited: OpenCode may deliver further events (a reply in its own prompt)
        // while the app is still deciding.
        ask(properties)
          .then((answer) => (answer === null ? undefined : reply(properties, answer)))
          .catch(() => {});
      } else if (type === "permission.replied") {
        const key = text(properties.permissionID) || text(properties.requestID) || text(properties.id);
        const file = pendingFiles.get(key);
        if (file) await remove(file);
      }
    },
  };
};
