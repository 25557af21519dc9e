// The window adapter follows the bundled desktop as it changes: the desktop-app
// stand-in lists the readable windows, an app is launched and terminated over the
// simulated desktop's control socket, and a read window reports a change.
//
//   node watch-desktop.mjs <adapter program> <scene file>
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { createConnection } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const [program, scene] = process.argv.slice(2);
if (!program || !scene) {
  console.error('usage: node watch-desktop.mjs <adapter program> <scene file>');
  process.exit(2);
}
for (const path of [program, scene]) {
  if (!existsSync(path)) {
    console.error(`watch demo: ${path} is missing`);
    process.exit(1);
  }
}
const folder = mkdtempSync(join(tmpdir(), 'adapter-demo-'));
const socket = join(folder, 'control');
const adapter = spawn(program, [], {
  env: { ...process.env, QUORVANDEL_SIM_SCENE: scene, QUORVANDEL_SIM_CONTROL: socket },
  stdio: ['pipe', 'pipe', 'inherit'],
});
adapter.on('error', (error) => {
  console.error(`watch demo: cannot start ${program}: ${error.message}`);
  process.exit(1);
});
setTimeout(() => {
  console.error('watch demo: not done within 20 s');
  adapter.kill();
  process.exit(1);
}, 20000).unref();

const send = (message) => {
  const body = Buffer.from(JSON.stringify(message));
  const header = Buffer.alloc(4);
  header.writeUInt32LE(body.length);
  adapter.stdin.write(Buffer.concat([header, body]));
};

// Answers by id; notices are printed as they come, and can be waited for.
// The adapter listens on the control socket before it writes its first frame.
let started;
const session = new Promise((resolve) => (started = resolve));
const waiting = new Map();
const notices = [];
let noticeWaiter = null;
let pending = Buffer.alloc(0);
adapter.stdout.on('data', (chunk) => {
  pending = Buffer.concat([pending, chunk]);
  while (pending.length >= 4) {
    const length = pending.readUInt32LE(0);
    if (pending.length < 4 + length) break;
    const body = pending.subarray(4, 4 + length).toString('utf8');
    const message = JSON.parse(body);
    pending = pending.subarray(4 + length);
    if (message._tag === 'Session') started();
    else if ('id' in message && waiting.has(message.id)) {
      waiting.get(message.id)(message);
      waiting.delete(message.id);
    } else if (message._tag === 'Changed') {
      console.log(`adapter -> ${body}`);
      notices.push(message);
      if (noticeWaiter) noticeWaiter();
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
const notice = (test) =>
  new Promise((resolve) => {
    const look = () => {
      const found = notices.find(test);
      if (found) {
        noticeWaiter = null;
        resolve(found);
      }
    };
    noticeWaiter = look;
    look();
  });

// One command to the simulated desktop, acknowledged before the next.
await session;
const control = await new Promise((resolve) => {
  const connection = createConnection(socket);
  connection.once('connect', () => resolve(connection));
  connection.once('error', (error) => {
    console.error(`watch demo: cannot reach the simulated desktop: ${error.message}`);
    process.exit(1);
  });
});
let replies = '';
const acknowledged = [];
control.on('data', (chunk) => {
  replies += chunk;
  let newline;
  while ((newline = replies.indexOf('\n')) >= 0) {
    acknowledged.shift()(replies.slice(0, newline));
    replies = replies.slice(newline + 1);
  }
});
const command = (op) =>
  new Promise((resolve) => {
    acknowledged.push(resolve);
    control.write(JSON.stringify(op) + '\n');
  });

// Lists as the desktop app does, until `done` holds (the time limit above ends a wait that never does).
const listUntil = async (done) => {
  for (;;) {
    const listing = (await ask({ _tag: 'List' })).listing;
    if (done(listing)) return listing;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
};
const show = (listing) => {
  for (const s of listing.subjects) {
    const address = s.address ? ` at ${s.address}` : '';
    console.log(`  ${s.subject} "${s.title}" of ${s.app.id}${address} (${s.state}${s.inFront ? ', in front' : ''})`);
  }
};

const none = { apps: [], domains: [], hosts: [], origins: [], notFromOutside: [] };
await ask({ _tag: 'Exclude', exclusions: { ...none, apps: ['com.example.bank'] } });
let listing = await listUntil((l) => !l.partial);
console.log('the first complete listing (the excluded bank app is not in it):');
show(listing);

console.log('an app is launched:');
await command({
  op: 'launch',
  app: {
    pid: 50010, bundleId: 'com.example.mail', name: 'Mail', bundlePath: '/Applications/Mail.app',
    element: { role: 'AXApplication', children: [{ role: 'AXWindow',
      attributes: { AXTitle: 'Drafts', AXSubrole: 'AXStandardWindow',
        AXPosition: { point: [40, 40] }, AXSize: { size: [600, 400] } } }] },
  },
});
listing = await listUntil((l) => !l.partial && l.subjects.some((s) => s.app.id === 'com.example.mail'));
show(listing);
const drafts = listing.subjects.find((s) => s.app.id === 'com.example.mail');

const groceries = listing.subjects.find((s) => s.title === 'Groceries');
const read = await ask({
  _tag: 'Read',
  read: { app: groceries.app.id, budget: { chars: 200, controls: 50, text: 50 }, detail: 'full', subject: groceries.subject },
});
console.log(`read "${read.reading.title}" at revision ${read.reading.revision}; its changes are watched now`);
console.log('the window changes:');
await command({ op: 'emit', tag: 'notes-window', notification: 'AXValueChanged' });
await notice((n) => n.change.subject === groceries.subject && n.change.change === 'content');

console.log('the launched app is terminated:');
await command({ op: 'terminate', pid: 50010 });
await notice((n) => n.change.subject === drafts.subject && n.change.change === 'closed');
listing = await listUntil((l) => !l.partial && !l.subjects.some((s) => s.app.id === 'com.example.mail'));
show(listing);

control.end();
adapter.stdin.end();
adapter.on('exit', (code) => {
  rmSync(folder, { recursive: true, force: true });
  process.exit(code ?? 1);
});
