// The relay's MCP server driven by the MCP TypeScript SDK client over stdio,
// against the desktop-app stand-in.
//   node client_test.mjs <quorvandel-relay> <desktop-standin>
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { ToolListChangedNotificationSchema, McpError } from "@modelcontextprotocol/sdk/types.js";

const [relay, standin] = process.argv.slice(2);
if (!relay || !standin) {
  console.error("usage: node client_test.mjs <quorvandel-relay> <desktop-standin>");
  process.exit(2);
}

// Requests the stand-in sees after the hello, in order: the announce, the
// tools list, brain_forget, brain_save, capture_inspect (cancelled; its reply
// comes late, right before that of the next call), brain_forget, interact_edit
// (the connection closes: the reply is lost).
const script = {
  accept: 1,
  on_request: [
    { body: {} },
    { body: { tools: [] } },
    { body: { result: "forgotten", removed: 1 } },
    { error: "invalid" },
    "ignore",
    "ignore",
    { close: true },
  ],
  steps: [
    { wait_frames: 2 },
    { send: JSON.stringify({ type: "notice", body: { tools: "changed" } }) },
    { wait_frames: 6 },
    { send: JSON.stringify({ type: "reply", id: 5, body: { late: true } }) },
    { send: JSON.stringify({ type: "reply", id: 6, body: { result: "forgotten", removed: 2 } }) },
  ],
};

const home = mkdtempSync(join(tmpdir(), "qv-sdk-"));
const record = join(home, "record");
const desktop = spawn(standin, ["--home", home, "--script-json", JSON.stringify(script), "--record", record], {
  stdio: ["pipe", "pipe", "inherit"],
});
await new Promise((resolve, reject) => {
  desktop.stdout.once("data", (d) => (String(d).startsWith("ready") ? resolve() : reject(new Error(String(d)))));
  desktop.once("exit", () => reject(new Error("the stand-in did not start")));
});

const textOf = (result) => result.content.map((c) => c.text).join("\n");
// Waits until the stand-in has recorded `count` frames (the hello included).
const framesSeen = async (count) => {
  const deadline = Date.now() + 30000;
  for (;;) {
    let lines = [];
    try {
      lines = readFileSync(record, "utf8").split("\n").filter((l) => l.includes('"body"'));
    } catch {}
    if (lines.length >= count) return;
    if (Date.now() > deadline) throw new Error(`the desktop app saw ${lines.length} frames, not ${count}`);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
};
const client = new Client({ name: "sdk-test", version: "1.0.0" });
const transport = new StdioClientTransport({
  command: relay,
  args: [],
  env: { HOME: home, PATH: process.env.PATH },
  stderr: "inherit",
});
let failures = 0;
const step = async (name, body) => {
  try {
    await body();
    console.log(`ok   ${name}`);
  } catch (e) {
    failures++;
    console.log(`FAIL ${name}: ${e.stack ?? e}`);
  }
};

try {
  const changed = new Promise((resolve) => client.setNotificationHandler(ToolListChangedNotificationSchema, resolve));
  await client.connect(transport);

  await step("initialize", async () => {
    assert.equal(client.getServerVersion().name, "quorvandel");
    assert.ok(client.getServerCapabilities().tools.listChanged);
    assert.match(client.getInstructions(), /^Brain is this computer's memory/);
  });

  await step("lists the ten tools", async () => {
    const { tools } = await client.listTools();
    assert.deepEqual(tools.map((t) => t.name), [
      "capture_inspect", "interact_navigate", "interact_edit", "interact_commit", "interact_status",
      "brain_search", "brain_read", "brain_save", "brain_forget", "quorvandel_feedback",
    ]);
    assert.equal(tools[0].title, "Inspect an app");
  });

  await step("hears that the tool list changed", async () => {
    await Promise.race([changed, new Promise((_, reject) => setTimeout(() => reject(new Error("no notification")), 30000))]);
  });

  await step("a result with structured content", async () => {
    const r = await client.callTool({ name: "brain_forget", arguments: { reference: "n-1" } });
    assert.equal(r.isError, false);
    assert.deepEqual(r.structuredContent, { result: "forgotten", removed: 1 });
    assert.deepEqual(JSON.parse(textOf(r)), { result: "forgotten", removed: 1 });
  });

  await step("a reply error becomes the catalog's answer", async () => {
    const r = await client.callTool({ name: "brain_save", arguments: { type: "fact", text: "x" } });
    assert.equal(r.isError, true);
    assert.match(textOf(r), /don't match this tool's input schema/);
  });

  await step("cancels a call", async () => {
    // A response for an id the client no longer waits on reaches onerror.
    const strays = [];
    client.onerror = (e) => strays.push(String(e));
    const abort = new AbortController();
    const pending = client.callTool({ name: "capture_inspect", arguments: {} }, undefined, { signal: abort.signal });
    await framesSeen(6);  // the call reached the desktop app
    abort.abort("changed my mind");
    await assert.rejects(pending);
    // The desktop app answers the cancelled call late, just before the next
    // one: the relay must drop that answer, so nothing stray comes first.
    const next = await client.callTool({ name: "brain_forget", arguments: { reference: "n-2" } });
    assert.deepEqual(next.structuredContent, { result: "forgotten", removed: 2 });
    assert.deepEqual(strays, []);
    client.onerror = undefined;
  });

  await step("a lost reply", async () => {
    await assert.rejects(client.callTool({ name: "interact_edit", arguments: {} }), (e) => {
      assert.ok(e instanceof McpError);
      assert.equal(e.code, -32603);
      assert.match(e.message, /could not confirm the result/);
      return true;
    });
  });

  await step("no desktop app: unavailable", async () => {
    const r = await client.callTool({ name: "brain_search", arguments: { words: "x" } });
    assert.equal(r.isError, true);
    assert.match(textOf(r), /^The device is unavailable/);
  });
} catch (e) {
  failures++;
  console.log(`FAIL ${e.stack ?? e}`);
} finally {
  await client.close().catch(() => {});
  desktop.stdin.end();
  desktop.kill();
  rmSync(home, { recursive: true, force: true });
}
console.log(failures ? `${failures} failed` : "all passed");
process.exit(failures ? 1 : 0);
