// A small stand-in of the desktop app: starts the window adapter on a scene,
// sends the user's exclusions and a list request, and prints every message
// that comes back.
//
//   node desktop-app.mjs <adapter program> <scene file>
import { spawn } from 'node:child_process';

const [program, scene] = process.argv.slice(2);
if (!program || !scene) {
  console.error('usage: node desktop-app.mjs <adapter program> <scene file>');
  process.exit(2);
}

const adapter = spawn(program, [], {
  env: { ...process.env, QUORVANDEL_SIM_SCENE: scene, QUORVANDEL_WINDOW_REQUEST_ERRORS: '1' },
  stdio: ['pipe', 'pipe', 'inherit'],
});

const frame = (message) => {
  const body = Buffer.from(JSON.stringify(message));
  const header = Buffer.alloc(4);
  header.writeUInt32LE(body.length);
  return Buffer.concat([header, body]);
};

const requests = [
  { _tag: 'List', id: 1 },
  {
    _tag: 'Exclude', id: 2,
    exclusions: { apps: ['com.example.bank'], domains: ['bank.example'], hosts: [], origins: [], notFromOutside: [] },
  },
  { _tag: 'List', id: 3 },
  { _tag: 'List', id: 4, unexpected: true },
  { _tag: 'Open', id: 5, open: { address: 'https://example.com/', expiresAt: 1, owner: 'demo' } },
];

let pending = Buffer.alloc(0);
let answered = 0;
adapter.stdout.on('data', (chunk) => {
  pending = Buffer.concat([pending, chunk]);
  while (pending.length >= 4) {
    const length = pending.readUInt32LE(0);
    if (pending.length < 4 + length) break;
    const body = pending.subarray(4, 4 + length).toString('utf8');
    pending = pending.subarray(4 + length);
    console.log(`adapter -> ${body}`);
    const message = JSON.parse(body);
    if ('id' in message && ++answered === requests.length) adapter.stdin.end();
  }
});

adapter.on('exit', (code) => {
  console.log(`adapter exited with status ${code}`);
  process.exit(code === 0 ? 0 : 1);
});

for (const request of requests) {
  console.log(`desktop -> ${JSON.stringify(request)}`);
  adapter.stdin.write(frame(request));
}
setTimeout(() => {
  console.error('no answer within 10 s');
  adapter.kill();
  process.exit(1);
}, 10000).unref();
