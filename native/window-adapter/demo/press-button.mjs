// The window adapter presses a button of the bundled scene: the desktop-app stand-in
// lists and reads the window, presses its Add button in the background, then takes
// input, presses it in front with a click, and puts back what the click moved.
//
//   node press-button.mjs <adapter program> <scene file>
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';

const [program, scene] = process.argv.slice(2);
if (!program || !scene) {
  console.error('usage: node press-button.mjs <adapter program> <scene file>');
  process.exit(2);
}
for (const path of [program, scene]) {
  if (!existsSync(path)) {
    console.error(`press demo: ${path} is missing`);
    process.exit(1);
  }
}

const adapter = spawn(program, [], {
  env: { ...process.env, QUORVANDEL_SIM_SCENE: scene },
  stdio: ['pipe', 'pipe', 'inherit'],
});
adapter.on('error', (error) => {
  console.error(`press demo: cannot start ${program}: ${error.message}`);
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
  console.error('press demo: not done within 20 s');
  adapter.kill();
  process.exit(1);
}, 20000).unref();

const none = { apps: [], domains: [], hosts: [], origins: [], notFromOutside: [] };
const later = () => Date.now() + 10000;
const show = (what, answer) => console.log(`${what}\n  adapter -> ${JSON.stringify(answer)}`);

await ask({ _tag: 'Exclude', exclusions: { ...none, apps: ['com.example.bank'] } });
// Lists until the window is there (the time limit above ends a wait that never does).
let subject;
while (!subject) {
  const listed = await ask({ _tag: 'List' });
  subject = listed.listing.subjects.find((s) => s.title === 'Groceries');
  if (!subject) await new Promise((resolve) => setTimeout(resolve, 50));
}
const read = await ask({
  _tag: 'Read',
  read: { app: subject.app.id, budget: { chars: 200, controls: 50, text: 50 }, detail: 'full', subject: subject.subject },
});
const reading = read.reading;
const add = reading?.controls.find((c) => c.name === 'Add');
if (!add) {
  console.error(`press demo: no Add button in ${JSON.stringify(read)}`);
  process.exit(1);
}
console.log(`read "${reading.title}": the Add button is ${add.control}`);
const press = (foreground) => ({
  _tag: 'Deliver',
  delivery: {
    app: subject.app.id, control: add.control, expiresAt: later(), foreground, history: reading.history,
    intent: 'press', memberInput: reading.memberInput, revision: reading.revision, subject: subject.subject,
  },
});
show('press in the background (an accessibility action):', await ask(press(false)));
const watching = await ask({ _tag: 'Watch' });
show('the user\'s input count, for the take:', watching);
show('take input:', await ask({ _tag: 'Take', take: { expiresAt: later(), inputs: watching.activity.inputs } }));
show('press in front (the window raised, one click posted at the button):', await ask(press(true)));
show('put back what the press moved (nothing failed to come back):',
  await ask({ _tag: 'PutBack', putBack: { back: 'whole', expiresAt: later() } }));
show('a second put-back: the take has ended, nothing to do:',
  await ask({ _tag: 'PutBack', putBack: { back: 'whole', expiresAt: later() } }));
adapter.stdin.end();
adapter.on('exit', (code) => process.exit(code ?? 1));
