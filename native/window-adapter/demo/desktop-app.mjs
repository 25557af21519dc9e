// A small stand-in of the desktop app: starts the window adapter on a scene,
// sends a short series of requests and prints each answer beside what it shows.
//
//   node desktop-app.mjs <adapter program> <scene file>
import { startAdapter } from './adapter-link.mjs';

const [program, scene] = process.argv.slice(2);
if (!program || !scene) {
  console.error('usage: node desktop-app.mjs <adapter program> <scene file>');
  process.exit(2);
}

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

let answered = 0;
const { adapter, send } = startAdapter({
  name: 'adapter demo',
  program,
  scene,
  env: { QUORVANDEL_WINDOW_REQUEST_ERRORS: '1' },
  seconds: 10,
  onNotice: (message, body) => {
    const note = 'id' in message ? notes.get(message.id) : 'a notice: the login session, sent first';
    console.log(`adapter -> ${body}\n             (${note})`);
    if ('id' in message && ++answered === requests.length) adapter.stdin.end();
  },
});

adapter.on('exit', (code) => {
  console.log(`adapter exited with status ${code} (its input was closed)`);
  process.exit(code === 0 && answered === requests.length ? 0 : 1);
});

for (const [request] of requests) {
  console.log(`desktop -> ${JSON.stringify(request)}`);
  send(request);
}
