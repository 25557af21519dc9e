// The window adapter follows the bundled desktop as it changes: the desktop-app
// stand-in lists the readable windows, an app is launched and terminated over the
// simulated desktop's control socket, and a read window reports a change.
//
//   node watch-desktop.mjs <adapter program> <scene file>
import { mkdtempSync, rmSync } from 'node:fs';
import { createConnection } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { listUntil, openExcludingBank, startAdapter } from './adapter-link.mjs';

const [program, scene] = process.argv.slice(2);
if (!program || !scene) {
  console.error('usage: node watch-desktop.mjs <adapter program> <scene file>');
  process.exit(2);
}
const folder = mkdtempSync(join(tmpdir(), 'adapter-demo-'));
const socket = join(folder, 'control');

// Change notices are printed as they come, and can be waited for.
const notices = [];
let noticeWaiter = null;
const { ask, session, finish } = startAdapter({
  name: 'watch demo', program, scene, env: { QUORVANDEL_SIM_CONTROL: socket },
  onNotice: (message, body) => {
    if (message._tag !== 'Changed') return;
    console.log(`adapter -> ${body}`);
    notices.push(message);
    if (noticeWaiter) noticeWaiter();
  },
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

const show = (listing) => {
  for (const s of listing.subjects) {
    const address = s.address ? ` at ${s.address}` : '';
    console.log(`  ${s.subject} "${s.title}" of ${s.app.id}${address} (${s.state}${s.inFront ? ', in front' : ''})`);
  }
};

await openExcludingBank(ask);
let listing = await listUntil(ask, (l) => !l.partial);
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
listing = await listUntil(ask, (l) => !l.partial && l.subjects.some((s) => s.app.id === 'com.example.mail'));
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
listing = await listUntil(ask, (l) => !l.partial && !l.subjects.some((s) => s.app.id === 'com.example.mail'));
show(listing);

control.end();
finish(() => rmSync(folder, { recursive: true, force: true }));
