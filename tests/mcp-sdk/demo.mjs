// The main job's demo: the MCP TypeScript SDK client starts the relay as an
// MCP server over stdio, with the desktop-app stand-in in the desktop app's
// place, lists the tools and calls brain_search.
//   node demo.mjs <quorvandel-relay> <desktop-standin>
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const [relay, standin] = process.argv.slice(2);
const hit = { entry: "n-42", kind: "note", type: "preference", text: "The user prefers dark mode in every editor.", score: 0.93 };
const script = { on_request: [{ body: {} }, { body: { tools: [] } }, { body: { hits: [hit] } }] };

const home = mkdtempSync(join(tmpdir(), "qv-demo-"));
const desktop = spawn(standin, ["--home", home, "--script-json", JSON.stringify(script)], { stdio: ["pipe", "pipe", "inherit"] });
await new Promise((resolve, reject) => {
  desktop.stdout.once("data", resolve);
  desktop.once("exit", () => reject(new Error("the desktop-app stand-in did not start")));
});

const client = new Client({ name: "quorvandel-demo", version: "1.0.0" });
let status = 0;
try {
  await client.connect(new StdioClientTransport({ command: relay, args: [], env: { HOME: home, PATH: process.env.PATH }, stderr: "inherit" }));
  const info = client.getServerVersion();
  console.log(`connected to ${info.name} ${info.version} ("${info.title}")`);
  const { tools } = await client.listTools();
  console.log(`${tools.length} tools:`);
  for (const t of tools) console.log(`  ${t.name.padEnd(20)} ${t.title}`);
  console.log('calling brain_search {"words":"dark mode"} ...');
  const result = await client.callTool({ name: "brain_search", arguments: { words: "dark mode" } });
  console.log(`isError: ${result.isError}`);
  console.log(`structuredContent: ${JSON.stringify(result.structuredContent)}`);
} catch (e) {
  console.error(`demo failed: ${e.stack ?? e}`);
  status = 1;
} finally {
  await client.close().catch(() => {});
  desktop.stdin.end();
  desktop.kill();
  rmSync(home, { recursive: true, force: true });
}
process.exit(status);
