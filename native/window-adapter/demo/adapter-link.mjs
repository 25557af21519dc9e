// What the demo stand-ins of the desktop app share: the adapter started on a scene,
// its length-prefixed frames, requests answered by id, every other frame handed to a
// callback, one time limit for the whole demo, and the steps every demo begins with.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';

// Checks the given paths, starts the adapter with `env` beside the scene and ends
// the demo with 1 when it is not done within `seconds`.
export function startAdapter({ name, program, scene, env = {}, seconds = 20, onNotice = () => {} }) {
  for (const path of [program, scene]) {
    if (!existsSync(path)) {
      console.error(`${name}: ${path} is missing`);
      process.exit(1);
    }
  }
  const adapter = spawn(program, [], {
    env: { ...process.env, QUORVANDEL_SIM_SCENE: scene, ...env },
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  adapter.on('error', (error) => {
    console.error(`${name}: cannot start ${program}: ${error.message}`);
    process.exit(1);
  });
  setTimeout(() => {
    console.error(`${name}: not done within ${seconds} s`);
    adapter.kill();
    process.exit(1);
  }, seconds * 1000).unref();

  const send = (message) => {
    const body = Buffer.from(JSON.stringify(message));
    const header = Buffer.alloc(4);
    header.writeUInt32LE(body.length);
    adapter.stdin.write(Buffer.concat([header, body]));
  };

  // The Session notice is always the first frame; the adapter listens on its
  // control socket before it writes it.
  let started;
  const session = new Promise((resolve) => (started = resolve));
  const waiting = new Map();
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
      if ('id' in message && waiting.has(message.id)) {
        waiting.get(message.id)(message);
        waiting.delete(message.id);
      } else {
        onNotice(message, body);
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
  // Ends the adapter's input and the demo with the adapter's exit status.
  const finish = (cleanUp = () => {}) => {
    adapter.stdin.end();
    adapter.on('exit', (code) => {
      cleanUp();
      process.exit(code ?? 1);
    });
  };
  return { adapter, send, ask, session, finish };
}

export const noExclusions = { apps: [], domains: [], hosts: [], origins: [], notFromOutside: [] };

// The first exclusions (the bundled scene's bank app is excluded) open the adapter.
export const openExcludingBank = (ask) =>
  ask({ _tag: 'Exclude', exclusions: { ...noExclusions, apps: ['com.example.bank'] } });

// Lists as the desktop app does, until `done` holds (the demo's time limit ends a
// wait that never does).
export async function listUntil(ask, done) {
  for (;;) {
    const listing = (await ask({ _tag: 'List' })).listing;
    if (done(listing)) return listing;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// The listed window of this title, once it is listed.
export const listedWindow = async (ask, title) =>
  (await listUntil(ask, (l) => l.subjects.some((s) => s.title === title))).subjects.find((s) => s.title === title);
