// The window adapter presses a button of the bundled scene: the desktop-app stand-in
// lists and reads the window, presses its Add button in the background, then takes
// input, presses it in front with a click, and puts back what the click moved.
//
//   node press-button.mjs <adapter program> <scene file>
import { listedWindow, openExcludingBank, startAdapter } from './adapter-link.mjs';

const [program, scene] = process.argv.slice(2);
if (!program || !scene) {
  console.error('usage: node press-button.mjs <adapter program> <scene file>');
  process.exit(2);
}
const { ask, finish } = startAdapter({ name: 'press demo', program, scene });
const later = () => Date.now() + 10000;
const show = (what, answer) => console.log(`${what}\n  adapter -> ${JSON.stringify(answer)}`);

await openExcludingBank(ask);
const subject = await listedWindow(ask, 'Groceries');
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
finish();
