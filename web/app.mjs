// The page: picks files, hands the work to the worker, and shows the
// report as the desktop dialog and `quillpack -b` show it.
const $ = (id) => document.getElementById(id);
const SETTINGS = [['ascii', 1024], ['ascii', 2048], ['ascii', 4096], ['binary', 1024], ['binary', 2048], ['binary', 4096]];

let worker = null;
let current = null; // the file the report is about
let busy = false;

function showError(text) {
  $('error').textContent = text;
  $('error').hidden = false;
}

function setBusy(state, text = '') {
  busy = state;
  $('status').textContent = text;
  $('progress').hidden = !state;
  $('progress').removeAttribute('value');
  for (const id of ['file', 'packed', 'save-compressed']) $(id).disabled = state;
}

function start(job, text) {
  if (busy || worker == null) return;
  $('error').hidden = true;
  setBusy(true, text);
  worker.postMessage(job);
}

function showReport(file, report) {
  $('name').textContent = file.name;
  $('original').textContent = report.originalSize ?? '';
  $('crc').textContent = report.originalSize == null ? '' : report.crc32.toString(16).toUpperCase();
  for (const [mode, dictionary] of SETTINGS) $(`${mode}-${dictionary}`).textContent = report.sizes[mode][dictionary] ?? '';
  $('messages').replaceChildren(...report.messages.map((line) => {
    const item = document.createElement('li');
    item.textContent = line;
    return item;
  }));
  $('report').hidden = false;
}

function download(blob, name) {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}

function report(file) {
  if (file == null) return;
  current = file;
  $('report').hidden = true;
  start({ type: 'report', file }, `Compressing "${file.name}" in six settings…`);
}

function onMessage({ data }) {
  switch (data.type) {
    case 'progress':
      $('progress').max = data.total || 1;
      $('progress').value = data.done;
      return;
    case 'report':
      setBusy(false, 'Done.');
      showReport(current, data.report);
      return;
    case 'saved':
      setBusy(false, `Saved "${data.name}" (${data.blob.size.toLocaleString('en')} bytes).`);
      download(data.blob, data.name);
      return;
    case 'error':
      setBusy(false);
      showError(data.message);
      return;
  }
}

try {
  worker = new Worker(new URL('./worker.mjs', import.meta.url), { type: 'module' });
  worker.onmessage = onMessage;
  worker.onerror = (event) => {
    event.preventDefault();
    setBusy(false);
    showError(`The compressor could not be started in this browser${event.message ? `: ${event.message}` : ''}.`);
  };
} catch (error) {
  showError(`The compressor could not be started in this browser: ${error.message}.`);
}

$('file').addEventListener('change', () => report($('file').files[0]));

const drop = $('drop');
drop.addEventListener('dragover', (event) => {
  event.preventDefault();
  drop.classList.add('over');
});
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (event) => {
  event.preventDefault();
  drop.classList.remove('over');
  report(event.dataTransfer.files[0]);
});

$('save').addEventListener('submit', (event) => {
  event.preventDefault();
  if (current == null) return;
  const options = {
    mode: $('mode').value, dictionary: Number($('dictionary').value), format: $('format').value,
    fast: $('level').value === 'fast',
  };
  start({ type: 'compress', file: current, options, name: `${current.name}.cmp` }, `Compressing "${current.name}"…`);
});

$('packed').addEventListener('change', () => {
  const file = $('packed').files[0];
  if (file == null) return;
  const name = file.name.endsWith('.cmp') && file.name.length > 4 ? file.name.slice(0, -4) : `${file.name}.out`;
  start({ type: 'decompress', file, name }, `Decompressing "${file.name}"…`);
  $('packed').value = '';
});
