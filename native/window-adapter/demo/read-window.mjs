// The window adapter reads a window of the bundled scene: the desktop-app stand-in
// opens the adapter with its first exclusions, lists until the window is there, reads
// it with a picture and writes the picture to a PNG file a person can open.
//
//   node read-window.mjs <adapter program> <scene file> <png file>
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { dirname } from 'node:path';

const [program, scene, out] = process.argv.slice(2);
if (!program || !scene || !out) {
  console.error('usage: node read-window.mjs <adapter program> <scene file> <png file>');
  process.exit(2);
}
for (const path of [program, scene]) {
  if (!existsSync(path)) {
    console.error(`read demo: ${path} is missing`);
    process.exit(1);
  }
}

const adapter = spawn(program, [], {
  env: { ...process.env, QUORVANDEL_SIM_SCENE: scene },
  stdio: ['pipe', 'pipe', 'inherit'],
});
adapter.on('error', (error) => {
  console.error(`read demo: cannot start ${program}: ${error.message}`);
  process.exit(1);
});

const send = (message) => {
  const body = Buffer.from(JSON.stringify(message));
  const header = Buffer.alloc(4);
  header.writeUInt32LE(body.length);
  adapter.stdin.write(Buffer.concat([header, body]));
};

// Answers by id; notices are printed as they come.
const waiting = new Map();
let pending = Buffer.alloc(0);
adapter.stdout.on('data', (chunk) => {
  pending = Buffer.concat([pending, chunk]);
  while (pending.length >= 4) {
    const length = pending.readUInt32LE(0);
    if (pending.length < 4 + length) break;
    const message = JSON.parse(pending.subarray(4, 4 + length).toString('utf8'));
    pending = pending.subarray(4 + length);
    if ('id' in message && waiting.has(message.id)) {
      waiting.get(message.id)(message);
      waiting.delete(message.id);
    }
  }
});
let nextId = 1;
const ask = (message) =>
  new Promise((resolve) => {
    const id = nextId++;
    waiting.set(id, resolve);
    send({ ...message, id });
  });

setTimeout(() => {
  console.error('read demo: not done within 20 s');
  adapter.kill();
  process.exit(1);
}, 20000).unref();

const none = { apps: [], domains: [], hosts: [], origins: [], notFromOutside: [] };
await ask({ _tag: 'Exclude', exclusions: { ...none, apps: ['com.example.bank'] } });
// Lists until the window is there (the time limit above ends a wait that never does).
let subject;
while (!subject) {
  const listed = await ask({ _tag: 'List' });
  subject = listed.listing.subjects.find((s) => s.title === 'Groceries');
  if (!subject) await new Promise((resolve) => setTimeout(resolve, 50));
}
console.log(`listed: "${subject.title}" of ${subject.app.id} as ${subject.subject}`);

const answer = await ask({
  _tag: 'Read',
  read: {
    app: subject.app.id, budget: { chars: 200, controls: 50, text: 50 }, detail: 'full', frame: 'always',
    subject: subject.subject,
  },
});
if (answer._tag !== 'Reading') {
  console.error(`read demo: the read was answered ${JSON.stringify(answer)}`);
  process.exit(1);
}
const reading = answer.reading;
console.log(`read "${reading.title}" (${reading.history}, revision ${reading.revision}, ${reading.state}):`);
for (const control of reading.controls) {
  console.log(`  control ${control.control} ${control.role} ${JSON.stringify(control.name ?? '')}`);
}
for (const line of reading.text) console.log(`  text ${JSON.stringify(line.text)}`);
for (const gap of reading.gaps) console.log(`  gap ${gap.reason} ${JSON.stringify(gap.bounds ?? {})}`);
if (!reading.frame) {
  console.error('read demo: the reading has no picture');
  process.exit(1);
}
mkdirSync(dirname(out), { recursive: true });
writeFileSync(out, Buffer.from(reading.frame.png, 'base64'));
console.log(`picture of ${reading.frame.crop.width} x ${reading.frame.crop.height} points written to ${out}`);
adapter.stdin.end();
adapter.on('exit', (code) => process.exit(code ?? 1));
