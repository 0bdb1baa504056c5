// The page's worker: decodes pictures, paints them and writes PNG files with the effect library
// (morvalen-web.wasm), so that the page stays responsive however long a run takes. It keeps no
// picture between requests: the page sends what each one needs, and may end the worker at any
// time (that is how a run is cancelled) and start another.
//
// Requests: {id, kind: 'decode' | 'paint' | 'encode', ...}. Answers carry the id: 'progress'
// during a run, then the result, or 'failed' with a message for a person ("fatal" when the
// module cannot go on, and the page starts a new worker).
/* global createMorvalen */
importScripts('morvalen-web.js');

let current = 0;  // the id of the request being served, for progress
const ready = createMorvalen({
  onProgress: (stage, fraction) => postMessage({id: current, kind: 'progress', stage, fraction}),
});

// A refusal the visitor can act on, as opposed to the module failing.
class Refusal extends Error {}

function answer(M, pointer) {
  return JSON.parse(M.UTF8ToString(pointer));
}

// Calls `fn` with the texts copied into the module's memory as zero-terminated UTF-8.
function withTexts(M, texts, fn) {
  const pointers = texts.map((text) => {
    const size = M.lengthBytesUTF8(text) + 1;
    const pointer = M._malloc(size);
    M.stringToUTF8(text, pointer, size);
    return pointer;
  });
  try {
    return fn(...pointers);
  } finally {
    for (const pointer of pointers) M._free(pointer);
  }
}

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

function isPng(bytes) {
  return bytes.length >= 8 && PNG_SIGNATURE.every((b, i) => bytes[i] === b);
}

// Inflates the pixel data (the file's IDAT spans, one zlib stream) into the module's memory at
// `target`; bytes past `size` are read, to find damage, and dropped. The bytes written.
async function inflate(M, file, spans, target, size) {
  const stream = new DecompressionStream('deflate');
  const writer = stream.writable.getWriter();
  const writing = (async () => {
    for (let i = 0; i < spans.length; i += 2) await writer.write(file.subarray(spans[i], spans[i] + spans[i + 1]));
    await writer.close();
  })();
  writing.catch(() => {});  // the reader meets the same failure
  const reader = stream.readable.getReader();
  let filled = 0;
  try {
    for (;;) {
      const {done, value} = await reader.read();
      if (done) break;
      const take = Math.min(value.length, size - filled);
      if (take > 0) M.HEAPU8.set(value.subarray(0, take), target + filled);
      filled += take;
    }
  } catch {
    throw new Refusal('its pixel data is damaged: it does not inflate');
  }
  return filled;
}

// The picture the module holds, copied out: RGBA, the 16-bit alpha of a 16-bit file, and the
// chunks a result keeps.
function heldPicture(M, held) {
  const pixels = held.width * held.height;
  return {
    width: held.width,
    height: held.height,
    rgba: M.HEAPU8.slice(held.rgba, held.rgba + pixels * 4),
    alpha16: held.alpha16 ? M.HEAPU16.slice(held.alpha16 / 2, held.alpha16 / 2 + pixels) : null,
    kept: M.HEAPU8.slice(held.kept, held.kept + held.keptSize),
  };
}

async function decodePng(M, file) {
  const at = M._mv_file_buffer(file.length);  // first: memory may grow, and HEAPU8 with it
  M.HEAPU8.set(file, at);
  const open = answer(M, M._mv_png_open());
  if (!open.ok) throw new Refusal(open.error);
  const filled = await inflate(M, file, open.spans, open.target, open.inflatedSize);
  const held = answer(M, M._mv_png_decode(filled));
  if (!held.ok) throw new Refusal(held.error);
  return {...heldPicture(M, held), decoder: 'page'};
}

// Other formats: the browser's decoder, asked to leave colours as the file holds them.
async function decodeInBrowser(M, bytes) {
  let bitmap;
  try {
    bitmap = await createImageBitmap(new Blob([bytes]), {
      colorSpaceConversion: 'none', premultiplyAlpha: 'none', imageOrientation: 'from-image',
    });
  } catch {
    throw new Refusal('it is not a picture this page can read (PNG, JPEG, WebP, GIF, BMP)');
  }
  const {width, height} = bitmap;
  const tooLarge = M.UTF8ToString(M._mv_check_size(width, height));
  if (tooLarge) throw new Refusal(tooLarge);
  const context = new OffscreenCanvas(width, height).getContext('2d', {willReadFrequently: true});
  context.drawImage(bitmap, 0, 0);
  bitmap.close();
  const rgba = new Uint8Array(context.getImageData(0, 0, width, height).data.buffer);
  return {width, height, rgba, alpha16: null, kept: new Uint8Array(0), decoder: 'browser'};
}

async function decode(M, request) {
  const bytes = new Uint8Array(request.bytes);
  if (bytes.length === 0) throw new Refusal('the file is empty');
  const picture = isPng(bytes) ? await decodePng(M, bytes) : await decodeInBrowser(M, request.bytes);
  M._mv_release();
  const transfer = [picture.rgba.buffer, picture.kept.buffer];
  if (picture.alpha16) transfer.push(picture.alpha16.buffer);
  return [{kind: 'decoded', ...picture}, transfer];
}

function paint(M, request) {
  const held = answer(M, M._mv_picture(request.width, request.height, 0, 0));
  M.HEAPU8.set(request.rgba, held.rgba);
  const start = performance.now();
  const result = withTexts(M, [request.look, request.items], (look, items) =>
    answer(M, M._mv_paint(look, items, request.seed)));
  const milliseconds = performance.now() - start;
  if (!result.ok) throw new Refusal(result.error);
  const rgba = M.HEAPU8.slice(held.rgba, held.rgba + request.width * request.height * 4);
  return [{kind: 'painted', rgba, milliseconds, seed: result.seed, memoryBytes: M.HEAPU8.length}, [rgba.buffer]];
}

async function deflate(bytes) {
  const stream = new CompressionStream('deflate');
  const writer = stream.writable.getWriter();
  writer.write(bytes);
  writer.close();
  return new Uint8Array(await new Response(stream.readable).arrayBuffer());
}

async function encode(M, request) {
  const {width, height, rgba, alpha16, kept} = request;
  const held = answer(M, M._mv_picture(width, height, alpha16 ? 1 : 0, kept.length));
  M.HEAPU8.set(rgba, held.rgba);
  if (alpha16) M.HEAPU16.set(alpha16, held.alpha16 / 2);
  M.HEAPU8.set(kept, held.kept);
  const rows = answer(M, M._mv_png_rows());
  const stream = await deflate(M.HEAPU8.slice(rows.rows, rows.rows + rows.size));
  const at = M._mv_stream_buffer(stream.length);
  M.HEAPU8.set(stream, at);
  const file = answer(M, M._mv_png_file());
  const png = M.HEAPU8.slice(file.file, file.file + file.size);
  M._mv_picture(0, 0, 0, 0);
  return [{kind: 'encoded', png}, [png.buffer]];
}

const serve = {decode, paint, encode};

async function handle(request) {
  current = request.id;
  try {
    const M = await ready;
    const [reply, transfer] = await serve[request.kind](M, request);
    postMessage({id: request.id, ...reply}, transfer);
  } catch (error) {
    const refused = error instanceof Refusal;
    // Anything else is the module failing, most likely for memory: it cannot be trusted after.
    const message = refused ? error.message
      : /memory|OOM|Aborted|allocat/i.test(String(error))
        ? 'the browser gave this page too little memory for a picture this large'
        : `the painting module failed (${error})`;
    postMessage({id: request.id, kind: 'failed', message, fatal: !refused});
  }
}

// One request at a time, in the order they came.
let queue = Promise.resolve();
onmessage = (event) => { queue = queue.then(() => handle(event.data)); };
