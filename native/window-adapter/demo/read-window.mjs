// The window adapter reads a window of the bundled scene: the desktop-app stand-in
// opens the adapter with its first exclusions, lists until the window is there, reads
// it with a picture and writes the picture to a PNG file a person can open.
//
//   node read-window.mjs <adapter program> <scene file> <png file>
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname } from 'node:path';
import { listedWindow, openExcludingBank, startAdapter } from './adapter-link.mjs';

const [program, scene, out] = process.argv.slice(2);
if (!program || !scene || !out) {
  console.error('usage: node read-window.mjs <adapter program> <scene file> <png file>');
  process.exit(2);
}
const { ask, finish } = startAdapter({ name: 'read demo', program, scene });

await openExcludingBank(ask);
const subject = await listedWindow(ask, 'Groceries');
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
finish();
