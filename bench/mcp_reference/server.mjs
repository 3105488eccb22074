// A reference MCP server on the Node SDK that answers get_status from the same
// agent-state file as QuillmoorMCP: read per call, the same size cap, not-running and
// stale rules, the sessions left out and the keys sorted. Used by bench/mcp_compare.py.

import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { Server } from "@modelcontextprotocol/sdk/server/index.js";
import { StdioServerTransport } from "@modelcontextprotocol/sdk/server/stdio.js";
import { CallToolRequestSchema, ListToolsRequestSchema } from "@modelcontextprotocol/sdk/types.js";

const home = process.env.HOME || os.homedir();
const dataHome = process.env.XDG_DATA_HOME || path.join(home, ".local/share");
const statePath = path.join(dataHome, "Quillmoor", "agent-state.json");
const sizeLimit = 262144;
const notRunning = "Turn on Enable status tools in Quillmoor Settings \u2192 Agent tools, and keep Quillmoor running.";
const stale = "Quillmoor\u2019s readings are stale. Open Quillmoor and reconnect.";

function sorted(value) {
  if (Array.isArray(value)) return value.map(sorted);
  if (value && typeof value === "object") {
    const out = {};
    for (const key of Object.keys(value).sort()) out[key] = sorted(value[key]);
    return out;
  }
  return value;
}

function loadState(now) {
  let state;
  try {
    const fd = fs.openSync(statePath, fs.constants.O_RDONLY | fs.constants.O_NONBLOCK);
    try {
      const info = fs.fstatSync(fd);
      if (!info.isFile() || info.size > sizeLimit) return { error: notRunning };
      state = JSON.parse(fs.readFileSync(fd, "utf8"));
    } finally {
      fs.closeSync(fd);
    }
  } catch {
    return { error: notRunning };
  }
  if (!state || typeof state !== "object" || state.enabled !== true) return { error: notRunning };
  const written = state.writtenAt;
  if (typeof written !== "number" || !(now - written < 20 && written <= now + 5)) return { error: stale };
  const flights = state.flights;
  if (flights && typeof flights === "object") {
    const live = flights.status === "live" && typeof flights.validUntil === "number" && !(now > flights.validUntil);
    state.flights = live
      ? { status: "live", validUntil: flights.validUntil, partial: !!flights.partial,
          aircraft: (flights.aircraft || []).filter((a) => now - a.observedAt >= -2 && now - a.observedAt <= 45) }
      : { status: flights.status === "live" ? "stale" : flights.status, aircraft: [], partial: false };
  }
  return { state };
}

const server = new Server({ name: "Quillmoor", version: "0.2.0" }, { capabilities: { tools: {} } });

server.setRequestHandler(ListToolsRequestSchema, async () => ({
  tools: [{ name: "get_status", description: "Read Quillmoor\u2019s live machine health, connection and chat counts.",
            inputSchema: { type: "object", properties: {}, additionalProperties: false } }],
}));

server.setRequestHandler(CallToolRequestSchema, async (request) => {
  if (request.params.name !== "get_status") throw new Error("Unknown Quillmoor tool.");
  const loaded = loadState(Date.now() / 1000);
  if (loaded.error) return { isError: true, content: [{ type: "text", text: loaded.error }] };
  delete loaded.state.threads;
  return { content: [{ type: "text", text: JSON.stringify(sorted(loaded.state)) }] };
});

await server.connect(new StdioServerTransport());
