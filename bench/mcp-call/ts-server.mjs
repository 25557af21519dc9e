// The comparison of the mcp-call benchmark: an MCP server on the TypeScript
// SDK that answers tools/call itself (the same tool, a result of the same shape).
import { pathToFileURL } from "node:url";
import { join } from "node:path";

const sdk = join(process.argv[2], "tests/mcp-sdk/node_modules/@modelcontextprotocol/sdk/dist/esm");
const { Server } = await import(pathToFileURL(join(sdk, "server/index.js")));
const { StdioServerTransport } = await import(pathToFileURL(join(sdk, "server/stdio.js")));
const { CallToolRequestSchema, ListToolsRequestSchema } = await import(pathToFileURL(join(sdk, "types.js")));

const server = new Server({ name: "ts-bench", version: "0.0.0" }, { capabilities: { tools: {} } });
server.setRequestHandler(ListToolsRequestSchema, async () => ({
  tools: [{ name: "capture_inspect", inputSchema: { type: "object" } }],
}));
server.setRequestHandler(CallToolRequestSchema, async (request) => {
  const body = { arguments: request.params.arguments ?? {}, catalog: 10, tool: request.params.name };
  return { content: [{ type: "text", text: JSON.stringify(body) }], structuredContent: body, isError: false };
});
await server.connect(new StdioServerTransport());
