// A small stand-in of the desktop app: starts the window adapter on a scene,
// sends a short series of requests and prints each answer beside what it shows.
//
//   node desktop-app.mjs <adapter program> <scene file>
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';

const [program, scene] = process.argv.slice(2);
if (!program || !scene) {
  console.error('usage: node desktop-app.mjs <adapter program> <scene file>');
  process.exit(2);
}
for (const path of [program, scene]) {
  if (!existsSync(path)) {
    console.error(`adapter demo: ${path} is missing`);
    process.exit(1);
  }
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

const none = { apps: [], domains: [], hosts: [], origins: [], notFromOutside: [] };
const delivery = (more) => ({
  app: 'com.example.notes', control: 'ax-2', expiresAt: 1, foreground: false, history: 'w.1',
  intent: 'press', memberInput: 0, revision: 0, subject: 'w', ...more,
});

// Each request with what its answer shows.
const requests = [
  [{ _tag: 'List', id: 1 }, 'nothing is read before the first exclusions: an empty, partial listing'],
  [{ _tag: 'Exclude', id: 2, exclusions: { ...none, apps: ['com.example.bank'], domains: ['bank.example'] } },
    'the exclusions open the adapter'],
  [{ _tag: 'List', id: 3 }, 'open now; discovery has only begun, so the listing is still partial'],
  [{ _tag: 'Deliver', id: 4, delivery: delivery({ dialog: 'accept' }) }, 'dialog answers are refused'],
  [{ _tag: 'Deliver', id: 5, delivery: delivery({ foreground: true }) },
    'a foreground input needs input taken first'],
  [{ _tag: 'PutBack', id: 6, putBack: { back: 'whole', expiresAt: 1 } }, 'nothing was taken: nothing to put back'],
  [{ _tag: 'List', id: 7, unexpected: true }, 'a key the request does not have: not understood'],
  [{ _tag: 'Exclude', id: 8, exclusions: { apps: [] } },
    'malformed exclusions: not understood, and the adapter closes again'],
  [{ _tag: 'List', id: 9 }, 'closed again: an empty, partial listing'],
  [{ _tag: 'Open', id: 10, open: { address: 'https://example.com/', expiresAt: 1, owner: 'demo' } },
    'opening addresses is not supported'],
];
const notes = new Map(requests.map(([request, note]) => [request.id, note]));

let pending = Buffer.alloc(0);
let answered = 0;
adapter.stdout.on('data', (chunk) => {
  pending = Buffer.concat([pending, chunk]);
  while (pending.length >= 4) {
    const length = pending.readUInt32LE(0);
    if (pending.length < 4 + length) break;
    const body = pending.subarray(4, 4 + length).toString('utf8');
    pending = pending.subarray(4 + length);
    const message = JSON.parse(body);
    const note = 'id' in message ? notes.get(message.id) : 'a notice: the login session, sent first';
    console.log(`adapter -> ${body}\n             (${note})`);
    if ('id' in message && ++answered === requests.length) adapter.stdin.end();
  }
});

adapter.on('error', (error) => {
  console.error(`adapter demo: cannot start ${program}: ${error.message}`);
  process.exit(1);
});
adapter.on('exit', (code) => {
  console.log(`adapter exited with status ${code} (its input was closed)`);
  process.exit(code === 0 && answered === requests.length ? 0 : 1);
});

for (const [request] of requests) {
  console.log(`desktop -> ${JSON.stringify(request)}`);
  adapter.stdin.write(frame(request));
}
setTimeout(() => {
  console.error('adapter demo: not done within 10 s');
  adapter.kill();
  process.exit(1);
}, 10000).unref();
